// A sound input and test tones for the sound-track tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ZELCapture/AudioInput.h"
#include "platform/quicktime/Sound.h"
#include "support/TestSupport.h"

namespace qttest {

class ToneInput : public ZELCapture::AudioInput {
public:
    ToneInput(unsigned channels, unsigned rate, unsigned bits, std::string uid = "tone")
        : AudioInput(channels, rate, bits, kAudioFormatLinearPCM), m_uid(std::move(uid))
    {
        retain();
    }
    std::string getUid() const override { return m_uid; }
    void prepareCapture() override {}
    void startCapture() override {}
    void pauseCapture() override {}
    void unpauseCapture() override {}
    void stopCapture() override {}
    int state() const override { return 0; }
    std::string name() const override { return "tone"; }

private:
    std::string m_uid;
};

// Interleaved float stereo of a sine, every sample exactly k / 32768 so that
// the 16-bit conversion of the lossless encoder is exact.
inline std::vector<float> tone(double frequency, unsigned rate, size_t firstFrame, size_t frames, unsigned channels = 2)
{
    std::vector<float> s(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        double v = 0.5 * std::sin(2 * M_PI * frequency * double(firstFrame + i) / rate);
        float q = float(std::lround(v * 32768.0)) / 32768.0f;
        for (unsigned c = 0; c < channels; ++c)
            s[i * channels + c] = q;
    }
    return s;
}

inline SoundDescription** floatDescription(unsigned channels, unsigned rate)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    f.mBitsPerChannel = 32;
    f.mChannelsPerFrame = channels;
    f.mBytesPerFrame = f.mBytesPerPacket = 4 * channels;
    f.mFramesPerPacket = 1;
    SoundDescriptionHandle d = nullptr;
    QTSoundDescriptionCreate(&f, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_AnyVersion, &d);
    return d;
}

inline SoundDescription** int16Description(unsigned channels, unsigned rate)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    f.mBitsPerChannel = 16;
    f.mChannelsPerFrame = channels;
    f.mBytesPerFrame = f.mBytesPerPacket = 2 * channels;
    f.mFramesPerPacket = 1;
    SoundDescriptionHandle d = nullptr;
    QTSoundDescriptionCreate(&f, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_AnyVersion, &d);
    return d;
}

// A sine of `frequency` fitted (in any phase) to the left channel of
// interleaved stereo frames [fromFrame, toFrame): its amplitude and the
// signal-to-noise ratio in dB of what is left.
struct ToneFit {
    double amplitude;
    double snr;
};
inline ToneFit fitTone(std::vector<float> const& stereo, double frequency, unsigned rate, size_t fromFrame,
                       size_t toFrame)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0, yy = 0;
    for (size_t f = fromFrame; f < toFrame && 2 * f < stereo.size(); ++f) {
        double t = 2 * M_PI * frequency * double(f) / rate;
        double s = std::sin(t), co = std::cos(t), y = stereo[2 * f];
        ss += s * s;
        sc += s * co;
        cc += co * co;
        ys += y * s;
        yc += y * co;
        yy += y * y;
    }
    double det = ss * cc - sc * sc;
    double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = a * ys + b * yc;
    double noise = yy - signal;
    return ToneFit{std::hypot(a, b), 10 * std::log10(signal / std::max(noise, 1e-12))};
}

// The first sound stream decoded by ffmpeg into `format` (f32le or s16le),
// every stored sample (edits ignored).
inline std::string decodeSound(std::string const& path, std::string const& format)
{
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map", "0:a:0", "-f", format,
                           "-"});
    return r.exitCode == 0 ? r.output : std::string();
}

} // namespace qttest
