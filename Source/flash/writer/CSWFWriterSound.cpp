// Sound: the stream head of frame 1 and one sound block per movie frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash/swf/SWFSoundTags.h"
#include "flash/writer/CSWFWriter.h"

namespace {
constexpr int kADPCM = 1;
constexpr int kRawPCM = 0;
constexpr int kMP3 = 2;
} // namespace

void CSWFWriter::SetUpAudioVars()
{
    if (m_config.m_nAudioCompression == kADPCM && m_config.m_nAudioFormatIndex >= 0
        && m_config.m_nAudioFormatIndex < 24)
        m_nAdpcmCodeSize = 2 + m_config.m_nAudioFormatIndex % 4;
}

int CSWFWriter::PreProcessFirstAudioSample()
{
    tWAVEFORMATEX const& format = *m_pSoundFormat;
    const int fps = m_nFrameRate > 0 ? m_nFrameRate : 10;
    m_nSoundBytesPerFrame = int(format.wBitsPerSample / 8) * int(format.nSamplesPerSec / unsigned(fps));
    if (m_nFrameCount != 0 || m_bSoundHeadWritten)
        return 1;
    // One head per movie, whichever of the first frame and the first sound comes first.
    m_bSoundHeadWritten = true;
    const int compression = m_config.m_nAudioCompression;
    switch (format.nSamplesPerSec / 5000) {
    case 1: m_nSoundRateIndex = 0; break;
    case 2: m_nSoundRateIndex = 1; break;
    case 4: m_nSoundRateIndex = 2; break;
    case 8: m_nSoundRateIndex = 3; break;
    default:
        std::puts("Macromedia Flash Conversion\n\nAudio sample rate not supported");
        return 0;
    }
    m_nSound16Bit = format.wBitsPerSample == 8 ? 0 : 1;
    if (compression == kMP3)
        m_nSound16Bit = 1;
    m_nSoundStereo = format.nChannels == 2 ? 1 : 0;
    const int samplesPerBlock =
        compression == kRawPCM || compression == kADPCM || compression == kMP3 ? int(format.nSamplesPerSec / unsigned(fps))
                                                                              : 0;
    const unsigned char playback = (unsigned char)(m_nSoundRateIndex * 4 + m_nSound16Bit * 2 + m_nSoundStereo);
    m_pTagList->AddFObj(new MyFDTSoundStreamHead2(playback, (unsigned char)compression, (unsigned char)m_nSound16Bit,
                                                  (unsigned char)m_nSoundStereo, (unsigned char)m_nSoundRateIndex,
                                                  (unsigned short)samplesPerBlock));
    return 1;
}

int CSWFWriter::AddAudioChunk(unsigned char* data, int byteCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!isOpen() || !m_pTagList)
        return E_FAIL;
    if (m_nFrameCount == 0)
        PreProcessFirstAudioSample();
    const int frameBytes = m_nSoundBytesPerFrame;
    if (byteCount < 0 || byteCount > frameBytes || (!data && byteCount > 0)) {
        CString message;
        message.Format("Sound chunk of %d bytes refused: one movie frame holds %d", byteCount, frameBytes);
        ShowError(message);
        return E_FAIL;
    }
    const int compression = m_config.m_nAudioCompression;
    if (compression != kADPCM && compression != kRawPCM)
        return 0;
    const int bits = m_pSoundFormat->wBitsPerSample;
    const unsigned char silence = bits >= 8 && bits <= 15 ? 0x80 : 0;
    if (compression == kADPCM) {
        std::vector<unsigned char> buffer(size_t(frameBytes), silence);
        if (byteCount > 0)
            std::memcpy(buffer.data(), data, size_t(byteCount));
        const int bytesPerSample = bits / 8 > 0 ? bits / 8 : 1;
        m_pTagList->AddFObj(new MyFDTSoundStreamBlock_ADPCM(
            m_pTagList.get(), (unsigned char)m_nSoundRateIndex, (unsigned char)m_nSound16Bit,
            (unsigned char)m_nSoundStereo, (unsigned long)(frameBytes / bytesPerSample), buffer.data(),
            (unsigned long)frameBytes, m_nAdpcmCodeSize));
        return 0;
    }
    // Raw blocks take their bytes over (malloc'd).
    auto* block = static_cast<unsigned char*>(std::malloc(size_t(frameBytes > 0 ? frameBytes : 1)));
    if (!block)
        return E_FAIL;
    std::memset(block, silence, size_t(frameBytes));
    if (byteCount > 0)
        std::memcpy(block, data, size_t(byteCount));
    m_pTagList->AddFObj(new MyFDTSoundStreamBlock_PCM((unsigned long)frameBytes, block));
    return 0;
}
