#include "flash/SWFSoundConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZELCapture {

namespace {

size_t bytesPerSample(AudioStreamBasicDescription const& f)
{
    return size_t((f.mBitsPerChannel + 7) / 8);
}

// One sample as a float in [-1, 1].
float sampleAt(const uint8_t* p, AudioStreamBasicDescription const& f)
{
    const bool big = f.mFormatFlags & kAudioFormatFlagIsBigEndian;
    const size_t n = bytesPerSample(f);
    uint64_t raw = 0;
    for (size_t i = 0; i < n; ++i)
        raw |= uint64_t(p[big ? i : n - 1 - i]) << (8 * (n - 1 - i));
    if (f.mFormatFlags & kAudioFormatFlagIsFloat) {
        if (n == 4) {
            uint32_t bits = uint32_t(raw);
            float v;
            std::memcpy(&v, &bits, 4);
            return std::isfinite(v) ? v : 0.0f;
        }
        double v;
        std::memcpy(&v, &raw, 8);
        return std::isfinite(v) ? float(v) : 0.0f;
    }
    if (!(f.mFormatFlags & kAudioFormatFlagIsSignedInteger))
        return (float(raw) - 128.0f) / 128.0f; // 8-bit unsigned
    const unsigned bits = unsigned(n * 8);
    int64_t value = int64_t(raw);
    if (raw & (uint64_t(1) << (bits - 1)))
        value -= int64_t(1) << bits;
    return float(double(value) / double(int64_t(1) << (bits - 1)));
}

int16_t toInt16(float v)
{
    return int16_t(std::clamp(std::lround(double(v) * 32768.0), -32768L, 32767L));
}

} // namespace

bool SWFSoundConverter::canConvert(AudioStreamBasicDescription const& f)
{
    if (f.mFormatID != kAudioFormatLinearPCM || !(f.mSampleRate > 0) || f.mChannelsPerFrame < 1
        || f.mChannelsPerFrame > 64)
        return false;
    if (f.mFormatFlags & kAudioFormatFlagIsFloat)
        return f.mBitsPerChannel == 32 || f.mBitsPerChannel == 64;
    if (f.mFormatFlags & kAudioFormatFlagIsSignedInteger)
        return f.mBitsPerChannel == 16 || f.mBitsPerChannel == 24 || f.mBitsPerChannel == 32;
    return f.mBitsPerChannel == 8;
}

AudioStreamBasicDescription SWFSoundConverter::movieFormat()
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = kOutputRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    f.mBytesPerPacket = f.mBytesPerFrame = 2;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = 1;
    f.mBitsPerChannel = 16;
    return f;
}

bool SWFSoundConverter::isMovieFormat(AudioStreamBasicDescription const& f)
{
    return canConvert(f) && f.mSampleRate == kOutputRate && f.mChannelsPerFrame == 1 && f.mBitsPerChannel == 16
        && (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) && !(f.mFormatFlags & kAudioFormatFlagIsFloat)
        && !(f.mFormatFlags & kAudioFormatFlagIsBigEndian);
}

void SWFSoundConverter::restart(AudioStreamBasicDescription const& format)
{
    m_format = format;
    m_started = false;
    m_position = 0;
    m_previous = 0;
}

bool SWFSoundConverter::convert(AudioStreamBasicDescription const& format, const void* data, size_t byteCount,
                                std::vector<int16_t>& out)
{
    if (!canConvert(format))
        return false;
    if (std::memcmp(&format, &m_format, sizeof format) != 0)
        restart(format);
    const size_t channels = format.mChannelsPerFrame;
    const size_t sampleBytes = bytesPerSample(format);
    const size_t frames = data ? byteCount / (channels * sampleBytes) : 0;
    if (frames == 0)
        return true;
    const bool planar = format.mFormatFlags & kAudioFormatFlagIsNonInterleaved;
    auto* bytes = static_cast<const uint8_t*>(data);
    m_mono.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (size_t c = 0; c < channels; ++c) {
            size_t index = planar ? c * frames + i : i * channels + c;
            sum += sampleAt(bytes + index * sampleBytes, format);
        }
        m_mono[i] = sum / float(channels);
    }
    // Output sample k of the stream lies at input frame k x step; m_position
    // is the next one's place counted from this call's first frame (-1 is the
    // last frame of the call before).
    const double step = format.mSampleRate / kOutputRate;
    if (!m_started) {
        m_started = true;
        m_position = 0;
    }
    const double last = double(frames - 1);
    while (m_position <= last) {
        const double whole = std::floor(m_position);
        const double fraction = m_position - whole;
        const long i = long(whole);
        const float a = i < 0 ? m_previous : m_mono[size_t(i)];
        const float b = size_t(i + 1) < frames ? m_mono[size_t(i + 1)] : a;
        if (fraction > 0 && size_t(i + 1) >= frames)
            break; // wait for the next call's first frame
        out.push_back(toInt16(float(a + (b - a) * fraction)));
        m_position += step;
    }
    m_position -= double(frames);
    m_previous = m_mono[frames - 1];
    return true;
}

} // namespace ZELCapture
