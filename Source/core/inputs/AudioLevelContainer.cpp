#include "ZELCapture/AudioLevelContainer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZELCapture {

namespace {

constexpr float kFloorPeak = 1e-8f; // -160 dB: silence and devices never measured

float decibels(float value) { return 20.0f * std::log10(value); }

template <class F>
F readSwapped(F const* sample, bool littleEndian)
{
    if (littleEndian)
        return *sample;
    unsigned char bytes[sizeof(F)];
    std::memcpy(bytes, sample, sizeof(F));
    for (size_t i = 0; i < sizeof(F) / 2; ++i)
        std::swap(bytes[i], bytes[sizeof(F) - 1 - i]);
    F value;
    std::memcpy(&value, bytes, sizeof(F));
    return value;
}

// The sample's bytes as an unsigned number, most significant byte last when
// `littleEndian`, first otherwise.
uint32_t assemble(unsigned char const* bytes, bool littleEndian, unsigned long size)
{
    uint32_t value = 0;
    for (unsigned long i = 0; i < size; ++i) {
        unsigned char byte = littleEndian ? bytes[size - 1 - i] : bytes[i];
        value = (value << 8) | byte;
    }
    return value;
}

} // namespace

AudioLevelContainer::AudioLevelContainer() = default;

AudioLevelContainer::~AudioLevelContainer() = default;

float AudioLevelContainer::levelForDevice(std::string uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_levels.find(uid);
    return it == m_levels.end() ? decibels(kFloorPeak) : it->second;
}

void AudioLevelContainer::store(std::string const& uid, float level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_levels[uid] = level;
}

void AudioLevelContainer::updateLevelWithFloat32Samples(float* samples, unsigned int count, std::string uid,
                                                        bool littleEndian)
{
    float peak = kFloorPeak;
    for (unsigned int i = 0; i < count; ++i) {
        float magnitude = std::fabs(readSwapped(samples + i, littleEndian));
        if (magnitude > peak) // false for NaN: it leaves the peak alone
            peak = magnitude;
    }
    store(uid, decibels(peak));
}

void AudioLevelContainer::updateLevelWithFloat64Samples(double* samples, unsigned int count, std::string uid,
                                                        bool littleEndian)
{
    double peak = double(kFloorPeak);
    for (unsigned int i = 0; i < count; ++i) {
        double magnitude = std::fabs(readSwapped(samples + i, littleEndian));
        if (magnitude > peak)
            peak = magnitude;
    }
    store(uid, decibels(float(peak)));
}

void AudioLevelContainer::updateSigned(unsigned char* data, unsigned int count, std::string const& uid,
                                       bool littleEndian, unsigned int sampleSize, unsigned int stride,
                                       unsigned int skip)
{
    if (sampleSize == 0 || sampleSize > 4)
        return;
    // 64 bits: the magnitude of the most negative 32-bit sample does not fit in 32.
    int64_t peak = 1;
    const uint64_t end = uint64_t(count) * sampleSize;
    for (uint64_t offset = 0; offset < end; offset += stride) {
        int64_t value = getSignedIntegerFromBuffer(data + offset + skip, littleEndian, sampleSize);
        int64_t magnitude = value < 0 ? -value : value;
        if (magnitude >= peak)
            peak = magnitude;
    }
    double fullScale = std::ldexp(1.0, int(8 * sampleSize - 1));
    store(uid, decibels(float(double(float(peak)) / fullScale)));
}

void AudioLevelContainer::updateUnsigned(unsigned char* data, unsigned int count, std::string const& uid,
                                         bool littleEndian, unsigned int sampleSize, unsigned int stride,
                                         unsigned int skip)
{
    if (sampleSize == 0 || sampleSize > 4)
        return;
    uint32_t peak = 1;
    const uint64_t end = uint64_t(count) * sampleSize;
    for (uint64_t offset = 0; offset < end; offset += stride) {
        uint32_t value = getUnsignedIntegerFromBuffer(data + offset + skip, littleEndian, sampleSize);
        if (value >= peak)
            peak = value;
    }
    double fullScale = std::ldexp(1.0, int(8 * sampleSize));
    store(uid, decibels(float(double(float(peak)) / fullScale)));
}

void AudioLevelContainer::updateLevelWithPackedSignedIntegerSamples(unsigned char* data, unsigned int count,
                                                                    std::string uid, bool littleEndian,
                                                                    unsigned int sampleSize)
{
    updateSigned(data, count, uid, littleEndian, sampleSize, sampleSize, 0);
}

void AudioLevelContainer::updateLevelWithPackedUnsignedIntegerSamples(unsigned char* data, unsigned int count,
                                                                      std::string uid, bool littleEndian,
                                                                      unsigned int sampleSize)
{
    updateUnsigned(data, count, uid, littleEndian, sampleSize, sampleSize, 0);
}

namespace {

unsigned int containerSize(unsigned int sampleSize) { return sampleSize < 3 ? 2 : 4; }

// Where the significant bytes start in their container: at the far end when
// the byte order and the alignment put them there.
unsigned int significantOffset(unsigned int sampleSize, bool littleEndian, bool alignedHigh)
{
    return littleEndian == alignedHigh && sampleSize <= 4 ? containerSize(sampleSize) - sampleSize : 0;
}

} // namespace

void AudioLevelContainer::updateLevelWithUnpackedSignedIntegerSamples(unsigned char* data, unsigned int count,
                                                                      std::string uid, bool littleEndian,
                                                                      unsigned int sampleSize, bool alignedHigh)
{
    updateSigned(data, count, uid, littleEndian, sampleSize, containerSize(sampleSize),
                 significantOffset(sampleSize, littleEndian, alignedHigh));
}

void AudioLevelContainer::updateLevelWithUnpackedUnsignedIntegerSamples(unsigned char* data, unsigned int count,
                                                                        std::string uid, bool littleEndian,
                                                                        unsigned int sampleSize, bool alignedHigh)
{
    updateUnsigned(data, count, uid, littleEndian, sampleSize, containerSize(sampleSize),
                   significantOffset(sampleSize, littleEndian, alignedHigh));
}

float AudioLevelContainer::convertPowerLevelToDecibels(float value) { return decibels(value); }

int32_t AudioLevelContainer::getSignedIntegerFromBuffer(unsigned char* bytes, bool littleEndian, unsigned long size)
{
    if (size == 0)
        return 0;
    if (size > 4)
        size = 4; // the framework's formats never hold more
    uint32_t value = assemble(bytes, littleEndian, size);
    if (size < 4 && (value & (uint32_t(1) << (8 * size - 1))))
        value |= ~((uint32_t(1) << (8 * size)) - 1);
    return int32_t(value);
}

uint32_t AudioLevelContainer::getUnsignedIntegerFromBuffer(unsigned char* bytes, bool littleEndian,
                                                           unsigned long size)
{
    if (size > 4)
        size = 4;
    return assemble(bytes, littleEndian, size);
}

void AudioLevelContainer::memcpy_swapped(unsigned char* destination, unsigned char* source, unsigned long size)
{
    for (unsigned long i = 0; i < size; ++i)
        destination[size - 1 - i] = source[i];
}

} // namespace ZELCapture
