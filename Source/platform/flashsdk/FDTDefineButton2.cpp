#include "platform/flashsdk/FDTDefineButton2.h"

namespace {

// Each transition's bit in the 16-bit condition field (first byte high).
uint16_t conditionBit(int transition)
{
    switch (transition) {
    case kButtonIdleToOverUp: return 1u << 8;
    case kButtonOverUpToIdle: return 1u << 9;
    case kButtonOverUpToOverDown: return 1u << 10;
    case kButtonOverDownToOverUp: return 1u << 11;
    case kButtonOverDownToOutDown: return 1u << 12;
    case kButtonOutDownToOverDown: return 1u << 13;
    case kButtonOutDownToIdle: return 1u << 14;
    case kButtonIdleToOverDown: return 1u << 15;
    case kButtonOverDownToIdle: return 1u << 0;
    default: return 0;
    }
}

} // namespace

FButtonRecord2::FButtonRecord2(int hitTest, int down, int over, int up, uint16_t characterID, uint16_t layer,
                               FMatrix* matrix, FCXFormWithAlpha* colourTransform)
    : m_states(uint8_t((hitTest ? 8 : 0) | (down ? 4 : 0) | (over ? 2 : 0) | (up ? 1 : 0))),
      m_characterID(characterID), m_layer(layer), m_matrix(matrix ? matrix : new FMatrix()),
      m_colourTransform(colourTransform ? colourTransform : new FCXFormWithAlpha())
{
}

void FButtonRecord2::WriteToSWFStream(FSWFStream* stream)
{
    stream->WriteByte(m_states);
    stream->WriteWord(m_characterID);
    stream->WriteWord(m_layer);
    m_matrix->WriteToSWFStream(stream);
    m_colourTransform->WriteToSWFStream(stream);
}

void FActionCondition::AddAction(FActionRecord* action)
{
    if (action)
        m_actions.emplace_back(action);
}

void FActionCondition::WriteToSWFStream(FSWFStream* stream)
{
    uint16_t condition = conditionBit(m_transition);
    stream->WriteByte(uint8_t(condition >> 8));
    stream->WriteByte(uint8_t(condition));
    for (auto& action : m_actions)
        action->WriteToSWFStream(stream);
    stream->WriteByte(kSWFActionEnd);
}

FDTDefineButton2::FDTDefineButton2(FObjCollection* movie, int trackAsMenu)
    : m_id(movie ? movie->Increment() : 0), m_trackAsMenu(trackAsMenu != 0)
{
}

void FDTDefineButton2::AddButtonRecord(FButtonRecord2* record)
{
    if (record)
        m_records.emplace_back(record);
}

void FDTDefineButton2::AddActionCondition(FActionCondition* condition)
{
    if (condition)
        m_conditions.emplace_back(condition);
}

void FDTDefineButton2::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream records;
    for (auto& record : m_records)
        record->WriteToSWFStream(&records);
    records.WriteByte(0); // end of the character records

    // Each condition's size field is the offset to the next (0 for the last).
    FSWFStream conditions;
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        FSWFStream one;
        m_conditions[i]->WriteToSWFStream(&one);
        uint32_t size = i + 1 < m_conditions.size() ? one.Size() + 2 : 0;
        if (size > 0xFFFF || one.Failed())
            conditions.MarkFailed();
        conditions.WriteWord(uint16_t(size));
        conditions.Append(one);
    }

    FSWFStream body;
    body.WriteWord(m_id);
    body.WriteByte(m_trackAsMenu ? 1 : 0);
    // The action offset counts from its own field to the first condition.
    uint32_t offset = m_conditions.empty() ? 0 : records.Size() + 2;
    if (offset > 0xFFFF)
        body.MarkFailed();
    body.WriteWord(uint16_t(offset));
    body.Append(records);
    body.Append(conditions);
    stream->AppendTag(kSWFTagDefineButton2, body);
}
