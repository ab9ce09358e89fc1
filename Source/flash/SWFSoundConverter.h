// Turns the sound an audio input delivers (linear PCM of any rate, channel
// count and sample form) into what the Flash movie carries: 22050 Hz, 16-bit,
// mono, little-endian. Rates are changed by linear interpolation, channels are
// averaged. A converter keeps the state of one stream between calls and is
// used by one thread at a time (its owner's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audiotoolbox/AudioToolbox.h"

namespace ZELCapture {

class SWFSoundConverter {
public:
    static constexpr double kOutputRate = 22050.0;

    // Whether sound of this format can be converted: linear PCM of 8-bit
    // unsigned, 16-, 24- or 32-bit signed integer, or 32- or 64-bit float
    // samples, 1 to 64 channels, at a positive rate.
    static bool canConvert(AudioStreamBasicDescription const& format);
    // Whether the format already is the movie's, so its bytes pass unchanged.
    static bool isMovieFormat(AudioStreamBasicDescription const& format);
    // The movie's own format.
    static AudioStreamBasicDescription movieFormat();

    // Appends the converted samples of `byteCount` bytes in `format` to `out`
    // (whole frames only; a trailing part of a frame is dropped). A change of
    // format starts the stream anew. False, with nothing appended, for a
    // format canConvert refuses.
    bool convert(AudioStreamBasicDescription const& format, const void* data, size_t byteCount,
                 std::vector<int16_t>& out);

private:
    void restart(AudioStreamBasicDescription const& format);

    AudioStreamBasicDescription m_format{};
    bool m_started = false;
    double m_position = 0; // the next output sample's place in the input, in frames from the current call's first
    float m_previous = 0;  // the last input sample of the call before
    std::vector<float> m_mono;
};

} // namespace ZELCapture
