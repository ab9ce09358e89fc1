#include "flash/swf/SWFSoundTags.h"

#include <cstdlib>

MyFDTSoundStreamHead2::MyFDTSoundStreamHead2(unsigned char playback, unsigned char compression,
                                             unsigned char is16Bit, unsigned char isStereo, unsigned char rateIndex,
                                             unsigned short samplesPerBlock)
    : m_playback(playback), m_compression(compression), m_is16Bit(is16Bit), m_isStereo(isStereo),
      m_rateIndex(rateIndex), m_samplesPerBlock(samplesPerBlock)
{
}

void MyFDTSoundStreamHead2::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    body.WriteByte(m_playback);
    body.WriteBits(m_compression & 15u, 4);
    body.WriteBits(m_rateIndex & 3u, 2);
    body.WriteBits(m_is16Bit & 1u, 1);
    body.WriteBits(m_isStereo & 1u, 1);
    body.WriteWord(m_samplesPerBlock);
    stream->AppendTag(kSWFTagSoundStreamHead2, body);
}

void MyFDTSoundStreamBlock_ADPCM::WriteToSWFStream(FSWFStream* stream)
{
    stream->AppendTag(kSWFTagSoundStreamBlock, uint32_t(EncodedData().size()), EncodedData().data());
}

MyFDTSoundStreamBlock_PCM::MyFDTSoundStreamBlock_PCM(unsigned long byteCount, unsigned char* samples)
    : m_byteCount(samples ? uint32_t(byteCount) : 0), m_samples(samples)
{
}

MyFDTSoundStreamBlock_PCM::~MyFDTSoundStreamBlock_PCM()
{
    std::free(m_samples);
}

void MyFDTSoundStreamBlock_PCM::WriteToSWFStream(FSWFStream* stream)
{
    stream->AppendTag(kSWFTagSoundStreamBlock, m_byteCount, m_samples);
}

MyFDTSoundStreamBlock_MP3::MyFDTSoundStreamBlock_MP3(unsigned long byteCount, unsigned char* data,
                                                     unsigned short sampleCount, short seekSamples)
    : m_byteCount(data ? uint32_t(byteCount) : 0), m_data(data), m_sampleCount(sampleCount), m_seekSamples(seekSamples)
{
}

MyFDTSoundStreamBlock_MP3::~MyFDTSoundStreamBlock_MP3()
{
    std::free(m_data);
}

void MyFDTSoundStreamBlock_MP3::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    body.WriteWord(m_sampleCount);
    body.WriteWord(uint16_t(m_seekSamples));
    if (m_data && m_byteCount)
        body.WriteBytes(m_data, m_byteCount);
    stream->AppendTag(kSWFTagSoundStreamBlock, body);
}
