#include "platform/flashsdk/FDTDefineSoundADPCM.h"

#include <algorithm>

#include "platform/flashsdk/SWFADPCM.h"

FDTDefineSoundADPCM::FDTDefineSoundADPCM(FObjCollection* movie, uint8_t rate, uint8_t is16Bit, uint8_t isStereo,
                                         unsigned long sampleCount, const uint8_t* samples, unsigned long byteCount,
                                         int codeSize)
    : m_id(movie ? movie->Increment() : 0), m_rate(uint8_t(rate & 3)), m_isStereo(isStereo ? 1 : 0),
      m_sampleCount(0)
{
    const int channels = m_isStereo ? 2 : 1;
    const size_t frameBytes = size_t(channels) * (is16Bit ? 2 : 1);
    const size_t frames = samples ? std::min<size_t>(sampleCount, byteCount / frameBytes) : 0;
    std::vector<int16_t> pcm(frames * channels);
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (is16Bit)
            pcm[i] = int16_t(uint16_t(samples[2 * i] | samples[2 * i + 1] << 8));
        else
            pcm[i] = int16_t((samples[i] - 128) * 256);
    }
    m_sampleCount = uint32_t(frames);
    m_encoded = platform::flashsdk::encodeSWFADPCM(pcm.data(), frames, channels, codeSize);
}

void FDTDefineSoundADPCM::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body;
    body.WriteWord(m_id);
    body.WriteBits(1, 4); // ADPCM
    body.WriteBits(m_rate, 2);
    body.WriteBits(1, 1); // decoded as 16-bit
    body.WriteBits(m_isStereo, 1);
    body.WriteDWord(m_sampleCount);
    body.WriteBytes(m_encoded.data(), m_encoded.size());
    stream->AppendTag(kSWFTagDefineSound, body);
}
