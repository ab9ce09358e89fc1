#include "flash/swf/SWFTags.h"

#include <algorithm>

namespace {

uint16_t u16(int value) { return uint16_t(std::clamp(value, 0, 0xFFFF)); }

} // namespace

MyFDTVideoStream::MyFDTVideoStream(FObjCollection* movie, int frameCount, int width, int height, int deblocking,
                                   int smoothing)
    : m_id(movie ? movie->Increment() : 0), m_frameCount(u16(frameCount)), m_width(u16(width)),
      m_height(u16(height)), m_deblocking(uint8_t(deblocking & 3)), m_smoothing(uint8_t(smoothing & 1))
{
}

void MyFDTVideoStream::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    body.WriteWord(m_id);
    body.WriteWord(m_frameCount);
    body.WriteWord(m_width);
    body.WriteWord(m_height);
    body.WriteBits(0, 5);
    body.WriteBits(m_deblocking, 2);
    body.WriteBits(m_smoothing, 1);
    stream->AppendTag(kSWFTagDefineVideoStream, body);
}

void FDTCustomTag::WriteToSWFStream(FSWFStream* stream)
{
    stream->AppendTag(m_code, uint32_t(m_text.size() + 1), m_text.c_str());
}
