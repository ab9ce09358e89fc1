// The sound of a sample buffer as interleaved 32-bit float samples, from
// any layout the devices deliver (float or signed integer, interleaved or
// one buffer per channel). For the outputs that meter or encode sound.
#pragma once

#include <cstdint>
#include <vector>

class QTSampleBuffer;

namespace platform::qtkit {

struct FloatSound {
    std::vector<float> samples; // frames x channels, interleaved
    uint32_t channels = 0;
    double sampleRate = 0;
    uint32_t frames() const { return channels ? uint32_t(samples.size() / channels) : 0; }
};

// False (and `sound` empty) for video, or a sample format other than 16- or
// 32-bit signed integer or 32-bit float in host byte order.
bool floatSound(QTSampleBuffer* buffer, FloatSound* sound);

} // namespace platform::qtkit
