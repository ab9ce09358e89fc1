// A sound input and test tones for the sound-track tests.
#pragma once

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

// The first sound stream decoded by ffmpeg into `format` (f32le or s16le),
// every stored sample (edits ignored).
inline std::string decodeSound(std::string const& path, std::string const& format)
{
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map", "0:a:0", "-f", format,
                           "-"});
    return r.exitCode == 0 ? r.output : std::string();
}

} // namespace qttest
