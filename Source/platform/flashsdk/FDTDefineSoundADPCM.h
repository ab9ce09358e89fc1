// DefineSound (14) of SWF ADPCM sound. The samples are encoded when the tag is
// made and kept encoded; the caller's buffer is only read. The tag takes its
// character ID from `movie` when made.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/flashsdk/FObj.h"

class FDTDefineSoundADPCM : public FDT {
public:
    // `rate` is the SWF rate index (0: 5.5 kHz, 1: 11 kHz, 2: 22 kHz, 3: 44 kHz).
    // `samples` holds `sampleCount` frames of 16-bit little-endian signed
    // samples (`is16Bit`) or 8-bit unsigned ones, two channels interleaved when
    // `isStereo`; only what fits in `byteCount` bytes is read. `codeSize` is the
    // ADPCM code size in bits, 2 to 5.
    FDTDefineSoundADPCM(FObjCollection* movie, uint8_t rate, uint8_t is16Bit, uint8_t isStereo,
                        unsigned long sampleCount, const uint8_t* samples, unsigned long byteCount, int codeSize);
    uint16_t ID() override { return m_id; }
    void WriteToSWFStream(FSWFStream* stream) override;

    // The encoded sound data (its code-size field first).
    std::vector<uint8_t> const& EncodedData() const { return m_encoded; }
    // The sample frames encoded.
    uint32_t SampleCount() const { return m_sampleCount; }

private:
    uint16_t m_id;
    uint8_t m_rate, m_isStereo;
    uint32_t m_sampleCount;
    std::vector<uint8_t> m_encoded;
};
