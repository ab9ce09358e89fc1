#include "platform/flashsdk/FActions.h"

#include <cstring>

bool WriteSWFActionWithData(FSWFStream* stream, uint8_t code, FSWFStream& payload)
{
    payload.FlushBits();
    if (payload.Size() > 0xFFFF || payload.Failed()) {
        stream->MarkFailed();
        return false;
    }
    stream->WriteByte(code);
    stream->WriteWord(uint16_t(payload.Size()));
    stream->Append(payload);
    return true;
}

FActionPush::FActionPush(FString* text) : m_type(0), m_text(text ? text : new FString("")) {}

FActionPush::FActionPush(float value) : m_type(1)
{
    std::memcpy(&m_bits, &value, sizeof m_bits);
}

FActionPush* FActionPush::Integer(uint32_t value)
{
    auto* push = new FActionPush();
    push->m_type = 7;
    push->m_bits = value;
    return push;
}

void FActionPush::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream payload;
    payload.WriteByte(m_type);
    if (m_type == 0)
        m_text->WriteToSWFStream(&payload, true);
    else
        payload.WriteDWord(m_bits);
    WriteSWFActionWithData(stream, kSWFActionPush, payload);
}

void FActionGotoFrame::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream payload;
    payload.WriteWord(m_frame);
    WriteSWFActionWithData(stream, kSWFActionGotoFrame, payload);
}

void FCTDoAction::AddAction(FActionRecord* action)
{
    if (action)
        m_actions.emplace_back(action);
}

void FCTDoAction::WriteActions(FSWFStream* stream)
{
    for (auto& action : m_actions)
        action->WriteToSWFStream(stream);
    stream->WriteByte(kSWFActionEnd);
}

void FCTDoAction::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    WriteActions(&body);
    stream->AppendTag(kSWFTagDoAction, body);
}

void FCTShowFrame::WriteToSWFStream(FSWFStream* stream)
{
    stream->AppendTag(kSWFTagShowFrame, 0, nullptr);
}
