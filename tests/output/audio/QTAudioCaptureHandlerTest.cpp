// The per-input QuickTime audio handler with a host's track creator, read
// back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <tuple>

#include "output/audio/QTAudioCaptureHandler.h"
#include "output/quicktime/QTAudioTrack.h"
#include "support/MovieProbe.h"

#include "../quicktime/QTAudioTestSupport.h"
#include "../quicktime/QTTestMovie.h"

using ZELCapture::QTAudioCaptureHandler;

namespace {

constexpr unsigned kRate = 44100;

// A host's creator: tracks of its own movie, and what it was asked for.
struct MovieTracks : ZELCapture::AudioTrackCreator {
    explicit MovieTracks(qttest::WriterHolder& w) : writer(w) {}
    QTAudioTrack* createAudioTrack(unsigned channels, unsigned rate, unsigned bits, unsigned long format) override
    {
        asked.emplace_back(channels, rate, bits, format);
        made.push_back(writer->createAudioTrack(channels, rate, bits, format));
        return made.back();
    }
    qttest::WriterHolder& writer;
    std::vector<std::tuple<unsigned, unsigned, unsigned, unsigned long>> asked;
    std::vector<QTAudioTrack*> made;
};

TEST(QTAudioCaptureHandler, EachInputsSoundGoesIntoItsOwnTrackAsItComes)
{
    zeltest::TempDir dir;
    std::string path = dir.file("host.mov");
    std::vector<float> expectedFirst, expectedSecond;
    {
        qttest::WriterHolder w(path, false);
        MovieTracks creator(w);
        QTAudioCaptureHandler handler(&creator);
        handler.retain();
        qttest::ToneInput mic(2, kRate, 32, "mic"), other(2, kRate, 32, "other");
        handler.addInput(&mic);
        handler.addInput(&other);
        handler.addInput(&other); // again: a new track in place of the first
        ASSERT_EQ(3u, creator.asked.size());
        EXPECT_EQ(std::make_tuple(2u, kRate, 32u, (unsigned long)kAudioFormatLinearPCM), creator.asked[0]);
        SoundDescription** desc = qttest::floatDescription(2, kRate);
        w->start();
        handler.startCapture();
        for (int i = 0; i < 4; ++i) {
            auto a = qttest::tone(440, kRate, size_t(i) * 1024, 1024);
            auto b = qttest::tone(1000, kRate, size_t(i) * 1024, 1024);
            handler.audioEvent(&mic, reinterpret_cast<short*>(a.data()), unsigned(a.size() * 4), desc);
            handler.audioEvent(&other, reinterpret_cast<short*>(b.data()), unsigned(b.size() * 4), desc);
            expectedFirst.insert(expectedFirst.end(), a.begin(), a.end());
            expectedSecond.insert(expectedSecond.end(), b.begin(), b.end());
            if (i == 1) { // the pause protocol does not concern it
                EXPECT_EQ(0.0, handler.pausingCapture(3.0));
                handler.pauseCapture(0.01);
                handler.unpauseCapture();
            }
        }
        EXPECT_EQ(0.0, handler.maxSecondsRecorded());
        EXPECT_EQ(0.0, handler.minSecondsRecorded());
        EXPECT_EQ(0.0, handler.pauseBufferLength());
        EXPECT_EQ(0, handler.getNumScreenFramesWritten());
        EXPECT_EQ(nullptr, handler.getLevelContainer());
        handler.stopCapture();
        DisposeHandle(reinterpret_cast<Handle>(desc));
        w.stop();
    }
    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(2u, streams.size()) << "the replaced track got nothing and is left out";
    auto decode = [&](int stream) {
        auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map",
                               "0:a:" + std::to_string(stream), "-f", "f32le", "-"});
        std::vector<float> out(r.output.size() / 4);
        std::memcpy(out.data(), r.output.data(), out.size() * 4);
        return out;
    };
    EXPECT_EQ(expectedFirst, decode(0));
    EXPECT_EQ(expectedSecond, decode(1));
}

TEST(QTAudioCaptureHandler, EncodedPacketsBecomeOneSampleEach)
{
    zeltest::TempDir dir;
    qttest::WriterHolder w(dir.file("host.mov"), false);
    MovieTracks creator(w);
    QTAudioCaptureHandler handler(&creator);
    handler.retain();
    qttest::ToneInput input(2, kRate, 16);
    handler.addInput(&input);
    AudioStreamBasicDescription f{kRate, FOUR_CHAR_CODE("QDM2"), 0, 0, 2048, 0, 2, 0, 0};
    SoundDescriptionHandle desc = nullptr;
    ASSERT_EQ(noErr,
              QTSoundDescriptionCreate(&f, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_AnyVersion, &desc));
    std::vector<short> data(300, 7);
    AudioStreamPacketDescription packets[3] = {{0, 0, 100}, {100, 0, 200}, {300, 0, 300}};
    w->start();
    handler.audioEvent(&input, data.data(), 600, reinterpret_cast<int32_t*>(packets), 3, 2048, desc);
    EXPECT_EQ(3 * 2048, GetMediaDuration(GetTrackMedia(creator.made.at(0)->track()))) << "three samples of 2048";
    DisposeHandle(reinterpret_cast<Handle>(desc));
    w.stop();
}

} // namespace
