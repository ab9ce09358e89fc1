// The level meter of a recording's sound inputs: the peak of the last buffer
// measured for each device, in dB relative to full scale.
//
// Thread-safe: sound handlers update it on their audio threads while the host
// reads it on its own.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "ZELCapture/Object.h"

namespace ZELCapture {

class AudioLevelContainer : public Object {
public:
    AudioLevelContainer();
    ~AudioLevelContainer() override;

    // -160 dB for a device never measured (no entry is added).
    float levelForDevice(std::string uid);

    // `littleEndian` true reads samples in the processor's order, false reversed.
    void updateLevelWithFloat32Samples(float* samples, unsigned int count, std::string uid, bool littleEndian);
    void updateLevelWithFloat64Samples(double* samples, unsigned int count, std::string uid, bool littleEndian);
    // `count` samples of `sampleSize` bytes (1 to 4) back to back; a buffer of
    // another sample size is not measured.
    void updateLevelWithPackedSignedIntegerSamples(unsigned char* data, unsigned int count, std::string uid,
                                                   bool littleEndian, unsigned int sampleSize);
    void updateLevelWithPackedUnsignedIntegerSamples(unsigned char* data, unsigned int count, std::string uid,
                                                     bool littleEndian, unsigned int sampleSize);
    // Samples in containers of 2 bytes (sampleSize below 3) or 4 bytes;
    // `alignedHigh` says the significant bytes sit at the container's high end.
    void updateLevelWithUnpackedSignedIntegerSamples(unsigned char* data, unsigned int count, std::string uid,
                                                     bool littleEndian, unsigned int sampleSize, bool alignedHigh);
    void updateLevelWithUnpackedUnsignedIntegerSamples(unsigned char* data, unsigned int count, std::string uid,
                                                       bool littleEndian, unsigned int sampleSize, bool alignedHigh);

    // 20 log10(value) in single precision.
    static float convertPowerLevelToDecibels(float value);

    // The low `size` bytes (at most 4) are the sample's bytes, reversed when
    // `littleEndian` is false; the others copy the sign bit or are zero.
    static int32_t getSignedIntegerFromBuffer(unsigned char* bytes, bool littleEndian, unsigned long size);
    static uint32_t getUnsignedIntegerFromBuffer(unsigned char* bytes, bool littleEndian, unsigned long size);
    // Copies `size` bytes in reverse order.
    static void memcpy_swapped(unsigned char* destination, unsigned char* source, unsigned long size);

private:
    void store(std::string const& uid, float level);
    void updateSigned(unsigned char* data, unsigned int count, std::string const& uid, bool littleEndian,
                      unsigned int sampleSize, unsigned int stride, unsigned int skip);
    void updateUnsigned(unsigned char* data, unsigned int count, std::string const& uid, bool littleEndian,
                        unsigned int sampleSize, unsigned int stride, unsigned int skip);

    std::map<std::string, float> m_levels;
    std::mutex m_mutex; // guards m_levels
};

} // namespace ZELCapture
