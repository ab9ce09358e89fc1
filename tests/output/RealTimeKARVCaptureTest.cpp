// The KARV controller read back with ffprobe: its KARV samples, their
// durations and key flags, the statistics at the stop, the pause protocol
// (also a pause that times out), and a stop that comes twice.
#include <gtest/gtest.h>

#include "ZELCapture/ZELException.h"
#include "output/RealTimeKARVCapture.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"
#include "support/TestSupport.h"

#include "EncodedControllerKit.h"

using namespace controllertest;

namespace {

struct KARVMovie {
    zeltest::TempDir dir;
    std::string path = dir.file("screen.mov");
    ScreenSource source;
    RealTimeKARVCapture* capture;
    explicit KARVMovie(std::string const& recovery = "")
        : capture(new RealTimeKARVCapture(path, kWidth, kHeight, 30, 0, kBGRA, nullptr,
                                          recovery.empty() ? "" : dir.file(recovery)))
    {
        capture->retain();
        capture->addInput(static_cast<VideoEventIssuer*>(&source));
    }
    ~KARVMovie() { capture->release(); }
    RealTimeKARVCapture* operator->() { return capture; }
    void frames(int count, float rate = 30, int periods = 1)
    {
        for (int i = 0; i < count; ++i) {
            auto frame = encodedFrame("", periods, rate, false);
            capture->videoEvent(&source, frame.get());
        }
    }
};

std::vector<zeltest::ProbePacket> videoPackets(std::string const& path)
{
    std::vector<zeltest::ProbePacket> video;
    for (auto const& p : zeltest::probePackets(path, true))
        if (p.stream == 0)
            video.push_back(p);
    return video;
}

// Every frame becomes one KARV sample of its periods' duration, the key frame
// flagged; the statistics lines count the frames of this recording, once.
TEST(RealTimeKARVCapture, WritesOneKARVSamplePerFrameAndItsStatisticsOnce)
{
    KARVMovie movie("screen.bif");
    movie->startCapture();
    auto key = encodedFrame("", 1, 30, true);
    movie->videoEvent(&movie.source, key.get());
    movie.frames(5);
    auto slow = encodedFrame("", 3, 30, false);
    movie->videoEvent(&movie.source, slow.get());
    EXPECT_EQ(7, movie->getNumScreenFramesWritten());
    testing::internal::CaptureStdout();
    movie->stopCapture();
    movie->stopCapture(); // a second stop (after a failure stopped everything) changes nothing
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, countLines(out, "Number of frames written: 7\n")) << out;
    EXPECT_EQ(1, countLines(out, "Seconds recorded: ")) << out;
    EXPECT_EQ(1, countLines(out, "FPS: ")) << out;
    EXPECT_TRUE(movie->isFinalized());
    EXPECT_THROW(movie->startCapture(), ZELException) << "a finalized movie takes no new recording";

    auto streams = zeltest::probeStreams(movie.path);
    ASSERT_GE(streams.size(), 1u);
    EXPECT_EQ("KARV", streams[0]["codec_tag_string"]);
    const auto packets = videoPackets(movie.path);
    ASSERT_EQ(7u, packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(i == 0, packets[i].key) << i;
        EXPECT_EQ(i == 6 ? 3000 : 1000, packets[i].duration) << i;
        EXPECT_EQ("SMPL", packets[i].data.substr(0, 4)) << i;
    }
    // The recovery file knows every sample where the movie has it.
    const auto recovery = zeltest::readRecoveryFile(movie.dir.file("screen.bif"));
    ASSERT_TRUE(recovery.valid);
    std::vector<zeltest::RecoveryRecord> samples;
    for (auto const& r : recovery.records)
        if (r.label == "QTVS")
            samples.push_back(r);
    ASSERT_EQ(packets.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(packets[i].pos, samples[i].offset) << i;
        EXPECT_EQ(packets[i].size, int64_t(samples[i].size)) << i;
        EXPECT_EQ(packets[i].duration, int64_t(samples[i].duration)) << i;
    }
}

// With 10.0 s of video and 9.5 s of sound the pause answers 10.0; held
// frames up to the pause point are written, the rest dropped; after the
// resume frames are written at once.
TEST(RealTimeKARVCapture, PausesAtTheFurthestPointOfVideoAndSound)
{
    KARVMovie movie;
    Tone tone;
    movie->addInput(&tone.input);
    movie->startCapture();
    movie.frames(100, 10);
    tone.play(*movie.capture, 9.5);
    EXPECT_NEAR(10.0, movie->maxSecondsRecorded(), 1e-6);
    EXPECT_NEAR(9.5, movie->minSecondsRecorded(), 1e-3);
    EXPECT_NEAR(10.0, movie->pausingCapture(10.0), 1e-6);
    movie.frames(3, 10);   // 0.3 s held
    tone.play(*movie.capture, 0.2);
    EXPECT_NEAR(0.2, movie->pauseBufferLength(), 1e-3) << "the smaller of the two";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    movie->pauseCapture(10.15);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, countLines(out, "--catching up karv\n")) << out;
    EXPECT_NE(std::string::npos, err.find("num karv seconds:10.2\n")) << err;
    EXPECT_NE(std::string::npos, err.find("num qt audio seconds:")) << err;
    movie->unpauseCapture();
    movie.frames(4, 10);
    EXPECT_NEAR(10.6, movie->maxSecondsRecorded(), 1e-6) << "written at once after the resume";
    testing::internal::CaptureStdout();
    movie->stopCapture();
    EXPECT_EQ(1, countLines(testing::internal::GetCapturedStdout(), "Number of frames written: 106\n"))
        << "the frame the pause dropped is not counted";
    EXPECT_EQ(106u, videoPackets(movie.path).size()) << "100 + 2 caught up + 4; one held frame dropped";
}

// A pause whose inputs never paused ends with an unpause and no pauseCapture:
// the held frames are written and the recording goes on.
TEST(RealTimeKARVCapture, AnUnpauseAfterATimedOutPauseWritesTheHeldFrames)
{
    KARVMovie movie;
    movie->startCapture();
    movie.frames(5);
    movie->pausingCapture(0.2);
    movie.frames(3);
    EXPECT_EQ(5, movie->getNumScreenFramesWritten()) << "three held";
    movie->unpauseCapture();
    EXPECT_EQ(8, movie->getNumScreenFramesWritten());
    movie.frames(2);
    testing::internal::CaptureStdout();
    movie->stopCapture();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(10u, videoPackets(movie.path).size());
}

// Stopping while paused finalizes the movie the pause has cut.
TEST(RealTimeKARVCapture, StopWhilePausedKeepsWhatThePauseCut)
{
    KARVMovie movie;
    movie->startCapture();
    movie.frames(6);
    movie->pausingCapture(0.2);
    testing::internal::CaptureStderr();
    movie->pauseCapture(0.2);
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    movie->stopCapture();
    EXPECT_EQ(1, countLines(testing::internal::GetCapturedStdout(), "Number of frames written: 6\n"));
    EXPECT_EQ(6u, videoPackets(movie.path).size());
}

} // namespace
