// The sound-stream tags of the Flash writer: the stream head and one block of
// sound per movie frame (SWF ADPCM, raw PCM or MP3). Each tag is written once
// by the movie that holds it and freed with it.
#pragma once

#include <cstdint>

#include "platform/flashsdk/FDTDefineSoundADPCM.h"
#include "platform/flashsdk/FObj.h"

// SoundStreamHead2 (45). `playback` is the packed playback byte (rate index x 4
// + 16-bit x 2 + stereo); the stream fields are packed as compression (4 bits),
// rate index (2), 16-bit (1), stereo (1).
class MyFDTSoundStreamHead2 : public FDT {
public:
    MyFDTSoundStreamHead2(unsigned char playback, unsigned char compression, unsigned char is16Bit,
                          unsigned char isStereo, unsigned char rateIndex, unsigned short samplesPerBlock);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint8_t m_playback, m_compression, m_is16Bit, m_isStereo, m_rateIndex;
    uint16_t m_samplesPerBlock;
};

// SoundStreamBlock (19) of SWF ADPCM: the samples are encoded when the block is
// made, as a packet of their own; the body is exactly the encoded bytes. The
// block takes a character ID from `movie` that no tag shows.
class MyFDTSoundStreamBlock_ADPCM : public FDTDefineSoundADPCM {
public:
    MyFDTSoundStreamBlock_ADPCM(FObjCollection* movie, unsigned char rateIndex, unsigned char is16Bit,
                                unsigned char isStereo, unsigned long sampleCount, unsigned char const* samples,
                                unsigned long byteCount, int codeSize)
        : FDTDefineSoundADPCM(movie, rateIndex, is16Bit, isStereo, sampleCount, samples, byteCount, codeSize) {}
    void WriteToSWFStream(FSWFStream* stream) override;
};

// SoundStreamBlock of the bytes unchanged. Takes over `samples` (from malloc).
class MyFDTSoundStreamBlock_PCM : public FDT {
public:
    MyFDTSoundStreamBlock_PCM(unsigned long byteCount, unsigned char* samples);
    ~MyFDTSoundStreamBlock_PCM() override;
    MyFDTSoundStreamBlock_PCM(MyFDTSoundStreamBlock_PCM const&) = delete;
    MyFDTSoundStreamBlock_PCM& operator=(MyFDTSoundStreamBlock_PCM const&) = delete;
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint32_t m_byteCount;
    unsigned char* m_samples;
};

// SoundStreamBlock of MP3: sample count (u16), seek samples (s16), then the
// data when there are data. Takes over `data` (from malloc).
class MyFDTSoundStreamBlock_MP3 : public FDT {
public:
    MyFDTSoundStreamBlock_MP3(unsigned long byteCount, unsigned char* data, unsigned short sampleCount,
                              short seekSamples);
    ~MyFDTSoundStreamBlock_MP3() override;
    MyFDTSoundStreamBlock_MP3(MyFDTSoundStreamBlock_MP3 const&) = delete;
    MyFDTSoundStreamBlock_MP3& operator=(MyFDTSoundStreamBlock_MP3 const&) = delete;
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint32_t m_byteCount;
    unsigned char* m_data;
    uint16_t m_sampleCount;
    int16_t m_seekSamples;
};
