#include "platform/flashsdk/FPlaceObject.h"

FCTPlaceObject2::FCTPlaceObject2(int hasClipDepth, int hasRatio, int hasCharacter, int move, uint16_t depth,
                                 uint16_t characterID, FMatrix* matrix, FCXFormWithAlpha* colourTransform,
                                 uint16_t ratio, FString* name, uint16_t clipDepth)
    : m_hasClipDepth(hasClipDepth != 0), m_hasRatio(hasRatio != 0), m_hasCharacter(hasCharacter != 0),
      m_move(move != 0), m_depth(depth), m_characterID(characterID), m_matrix(matrix),
      m_colourTransform(colourTransform), m_ratio(ratio), m_name(name), m_clipDepth(clipDepth)
{
}

void FCTPlaceObject2::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    uint8_t flags = uint8_t((m_hasClipDepth ? 0x40 : 0) | (m_name ? 0x20 : 0) | (m_hasRatio ? 0x10 : 0)
                            | (m_colourTransform ? 0x08 : 0) | (m_matrix ? 0x04 : 0) | (m_hasCharacter ? 0x02 : 0)
                            | (m_move ? 0x01 : 0));
    body.WriteByte(flags);
    body.WriteWord(m_depth);
    if (m_hasCharacter)
        body.WriteWord(m_characterID);
    if (m_matrix)
        m_matrix->WriteToSWFStream(&body);
    if (m_colourTransform)
        m_colourTransform->WriteToSWFStream(&body);
    if (m_hasRatio)
        body.WriteWord(m_ratio);
    if (m_name)
        m_name->WriteToSWFStream(&body, true);
    if (m_hasClipDepth)
        body.WriteWord(m_clipDepth);
    stream->AppendTag(kSWFTagPlaceObject2, body);
}

void FCTRemoveObject2::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    body.WriteWord(m_depth);
    stream->AppendTag(kSWFTagRemoveObject2, body);
}
