// Sound tracks written through the audio handler: AAC, Apple Lossless and
// float PCM across one pause, read back with ffprobe and decoded by ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>

#include "output/quicktime/QTAudioTestSupport.h"
#include "QTTestMovie.h"
#include "output/quicktime/QTAudioHandler.h"
#include "output/quicktime/QTAudioTrack.h"
#include "platform/audiotoolbox/AudioToolbox.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"

using namespace qttest;
using ZELCapture::QTAudioHandler;

namespace {

constexpr unsigned kRate = 44100;
constexpr size_t kEventFrames = 2048;

struct PathCase {
    const char* name;
    uint32_t handlerFormat;
    bool compressed;
    std::vector<uint32_t> disabled;
    const char* codec;
    int encoderErrors; // "error creating encoder" lines
};

class SoundPath : public ::testing::TestWithParam<PathCase> {
protected:
    void TearDown() override
    {
        for (uint32_t f : GetParam().disabled)
            platform::audiotoolbox::setAudioFormatDisabled(f, false);
    }
};

// About 1 s, a pause negotiated over two held events cut 0.02 s later, 0.5 s more.
TEST_P(SoundPath, AcrossOnePauseTheToneComesBack)
{
    PathCase c = GetParam();
    for (uint32_t f : c.disabled)
        platform::audiotoolbox::setAudioFormatDisabled(f, true);
    zeltest::TempDir dir;
    std::string path = dir.file("sound.mov"), recovery = dir.file("camera.bif");
    ToneInput input(2, kRate, 16); // the options say 16 bits; the sound is 32-bit float
    SoundDescription** desc = floatDescription(2, kRate);
    std::vector<float> expected; // every frame that should be in the media, in order
    size_t frame = 0;
    auto event = [&](QTAudioHandler& h, bool kept, size_t keptFrames = kEventFrames) {
        auto s = tone(1000, kRate, frame, kEventFrames);
        h.audioEvent(&input, reinterpret_cast<short*>(s.data()), unsigned(s.size() * 4), desc);
        if (kept)
            expected.insert(expected.end(), s.begin(), s.begin() + std::ptrdiff_t(keptFrames * 2));
        frame += kEventFrames;
    };
    testing::internal::CaptureStdout();
    std::string failure;
    try {
        WriterHolder w(path, true, recovery);
        QTAudioHandler handler(w.writer, c.handlerFormat);
        handler.setIsCompressed(c.compressed);
        handler.addInput(&input);
        w->start();
        while (frame < kRate)
            event(handler, true);
        double recorded = handler.pausingCapture(0);
        EXPECT_DOUBLE_EQ(double(frame) / kRate, recorded);
        double pausePoint = recorded + 0.02;
        size_t cut = size_t(std::ceil(kRate * (pausePoint - recorded)));
        event(handler, true, cut);     // held, cut at the pause point
        event(handler, false);          // held, dropped
        EXPECT_NEAR(2.0 * kEventFrames / kRate, handler.pauseBufferLength(), 1e-9);
        handler.pauseCapture(pausePoint);
        EXPECT_NEAR(pausePoint, handler.maxSecondsRecorded(), 2.0 / kRate); // rounded up to a whole frame
        w.pause();
        w->unpauseTracks();
        for (int i = 0; i < 11; ++i)
            event(handler, true);
        w.stop();
    } catch (std::exception const& e) {
        failure = e.what();
    }
    std::string out = testing::internal::GetCapturedStdout();
    if (HasFailure())
        std::cout << out;
    ASSERT_EQ("", failure) << out;
    size_t errors = 0;
    for (size_t at = 0; (at = out.find("error creating encoder:\"", at)) != std::string::npos; ++at)
        ++errors;
    EXPECT_EQ(size_t(c.encoderErrors), errors) << out;
    DisposeHandle(reinterpret_cast<Handle>(desc));

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(c.codec, streams[0]["codec_name"]);
    EXPECT_EQ("44100", streams[0]["sample_rate"]);
    EXPECT_EQ("2", streams[0]["channels"]);
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(1u, edits.size());
    ASSERT_EQ(2u, edits[0].size());

    std::string decoded = decodeSound(path, c.compressed && c.encoderErrors < 2 && std::string(c.codec) == "alac"
                                                ? "s16le"
                                                : "f32le");
    ASSERT_FALSE(decoded.empty());
    if (std::string(c.codec) == "pcm_f32le") {
        ASSERT_EQ(expected.size() * 4, decoded.size());
        EXPECT_EQ(0, std::memcmp(expected.data(), decoded.data(), decoded.size()));
    } else if (std::string(c.codec) == "alac") {
        // Whole 4096-frame packets; the remainder after the last one is never encoded.
        size_t samples = decoded.size() / 2;
        ASSERT_GT(samples, kRate * 2);
        ASSERT_LE(samples, expected.size());
        ASSERT_EQ(0u, samples % (4096 * 2));
        std::vector<int16_t> got(samples);
        std::memcpy(got.data(), decoded.data(), samples * 2);
        size_t mismatches = 0;
        for (size_t i = 0; i < samples; ++i)
            mismatches += got[i] != int16_t(std::lround(expected[i] * 32768.0f));
        EXPECT_EQ(0u, mismatches);
    } else {
        // AAC: 1 kHz with a high signal-to-noise ratio over the first segment
        // (the encoder's priming delay shifts it; the fit finds the phase).
        std::vector<float> got(decoded.size() / 4);
        std::memcpy(got.data(), decoded.data(), got.size() * 4);
        ToneFit fit = fitTone(got, 1000, kRate, 8820, 35280); // 0.2 s .. 0.8 s
        EXPECT_GT(fit.snr, 30.0);
        EXPECT_NEAR(0.5, fit.amplitude, 0.05);
    }

    // Sample records name the packets ffprobe reads.
    auto packets = zeltest::probePackets(path);
    auto rcv = zeltest::readRecoveryFile(recovery);
    ASSERT_FALSE(rcv.records.empty());
    EXPECT_EQ("QTAH", rcv.records[0].label);
    EXPECT_EQ(20u, rcv.records[0].bytes);
    EXPECT_EQ(2u, rcv.records[0].channels);
    EXPECT_EQ(kRate, rcv.records[0].sampleRate);
    std::vector<zeltest::RecoveryRecord> samples;
    for (auto const& r : rcv.records)
        if (r.label == "QTAS")
            samples.push_back(r);
    // ffmpeg may read one run of uncompressed frames as several packets of
    // at most 1024 frames: a record covers consecutive packets.
    size_t p = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(p, packets.size());
        EXPECT_EQ(packets[p].pos, samples[i].offset);
        EXPECT_EQ(packets[p].dts, int64_t(samples[i].decodeTime));
        int64_t size = 0, duration = 0;
        while (p < packets.size() && duration < int64_t(samples[i].duration) * samples[i].count) {
            size += packets[p].size;
            duration += packets[p].duration;
            ++p;
        }
        EXPECT_EQ(int64_t(samples[i].size) * samples[i].count, size);
        EXPECT_EQ(int64_t(samples[i].duration) * samples[i].count, duration);
    }
    EXPECT_EQ(packets.size(), p);
    EXPECT_EQ(firstStsdEntry(zeltest::readFile(path), samples[0].description.size()), samples[0].description);
}

INSTANTIATE_TEST_SUITE_P(
    SoundPaths, SoundPath,
    ::testing::Values(PathCase{"AAC", kAudioFormatMPEG4AAC, true, {}, "aac", 0},
                      PathCase{"LowDelayFallsBackToAppleLossless", kAudioFormatMPEG4AAC_LD, true, {}, "alac", 1},
                      PathCase{"NoLosslessEitherFallsBackToPCM", kAudioFormatMPEG4AAC_LD, true,
                               {kAudioFormatAppleLossless}, "pcm_f32le", 2},
                      PathCase{"Uncompressed", kAudioFormatMPEG4AAC, false, {}, "pcm_f32le", 0}),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
