// The black-frame input: frames at the frame rate tiling the recorded time
// on the time scale 30000, a reused input starting from zero, a timer that
// never started never joined, a frame that cannot be made failing the input.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ZELCapture/NullVideoInput.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "inputs/InputsTestKit.h"
#include "output/RealTimeQTCapture.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/quicktime/ImageCompression.h"
#include "support/MovieProbe.h"
#include "support/Retained.h"

using namespace ZELCapture;
using inputstest::waitFor;

namespace {

struct Input {
    zeltest::Retained<inputstest::VideoLog> log{new inputstest::VideoLog};
    zeltest::Retained<NullVideoInput> input;
    explicit Input(float rate) : input(new NullVideoInput(ZELRectCreate(0, 0, 32, 16), rate, 32, 4))
    {
        input->setCaptureHandler(log.get());
    }
};

// Every frame starts where the one before ended, from 0, and lasts whole
// periods of `rate` (a period of 30000 / rate units, rounded down from the
// recording's start); returns the periods.
int64_t checkTiling(std::vector<inputstest::VideoEvent> const& events, int64_t rate)
{
    int64_t time = 0;
    for (auto const& e : events) {
        EXPECT_EQ(e.displayTime, time);
        EXPECT_GT(e.displayDuration, 0);
        int64_t end = e.displayTime + e.displayDuration;
        int64_t periods = (end * rate + 29999) / 30000;
        EXPECT_EQ(end, periods * 30000 / rate) << "ends on a period";
        EXPECT_EQ(e.timeScale, 30000);
        EXPECT_EQ(e.flags, 3u);
        EXPECT_EQ(e.frame, events.front().frame) << "one black frame, made once";
        time += e.displayDuration;
    }
    return (time * rate + 29999) / 30000;
}

struct RateCase {
    float rate;
    int64_t wholeRate; // what the input counts with
    int64_t period;    // on the time scale 30000, rounded down
};

class BlackFrames : public testing::TestWithParam<RateCase> {};

TEST_P(BlackFrames, ArriveAtTheFrameRateAndTileTheRecording)
{
    RateCase const& c = GetParam();
    Input in(c.rate);
    in.input->prepareCapture();
    EXPECT_EQ(in.input->state(), Prepared);
    auto begun = std::chrono::steady_clock::now();
    in.input->startCapture();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    in.input->stopCapture();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_EQ(in.input->state(), Stopped);
    auto events = in.log->events();
    int64_t periods = checkTiling(events, c.wholeRate);
    ASSERT_GT(events.size(), 2u);
    EXPECT_EQ(events[1].displayTime, c.period) << "one period after the first";
    EXPECT_NEAR(double(periods), seconds * double(unsigned(c.rate)), 2);
    EXPECT_NEAR(double(events.size()), double(periods), 3) << "one frame a tick";
    ASSERT_FALSE(events.empty());
    CVPixelBufferRef black = events.front().frame;
    EXPECT_EQ(CVPixelBufferGetWidth(black), 32u);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(black), 32u);
    auto const* bytes = static_cast<const unsigned char*>(CVPixelBufferGetBaseAddress(black));
    EXPECT_EQ(std::count(bytes, bytes + 32 * 16 * 4, 0), 32 * 16 * 4);
}

// 29.97 counts as 29 frames a second, as the input reports it.
INSTANTIATE_TEST_SUITE_P(Rates, BlackFrames,
                         testing::Values(RateCase{15, 15, 2000}, RateCase{30, 30, 1000}, RateCase{29.97f, 29, 1034}));

TEST(NullVideoInput, AReusedInputStartsFromZero)
{
    Input in(30);
    for (int recording = 0; recording < 2; ++recording) {
        size_t before = in.log->count();
        in.input->prepareCapture();
        in.input->startCapture();
        ASSERT_TRUE(waitFor([&] { return in.log->count() >= before + 3; }));
        in.input->pauseCapture();
        EXPECT_EQ(in.input->state(), Paused);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        in.input->unpauseCapture();
        ASSERT_TRUE(waitFor([&] { return in.log->count() >= before + 6; }));
        in.input->stopCapture();
        auto all = in.log->events();
        std::vector<inputstest::VideoEvent> mine(all.begin() + long(before), all.end());
        ASSERT_FALSE(mine.empty());
        EXPECT_EQ(mine.front().displayTime, 0) << "recording " << recording;
        int64_t periods = checkTiling(mine, 30);
        EXPECT_LT(periods, 30) << "the pause left no gap and added no frames";
        EXPECT_EQ(in.input->framesSent(), periods);
    }
}

TEST(NullVideoInput, TimersThatNeverStartedAreNotWaitedFor)
{
    Input in(30);
    auto begun = std::chrono::steady_clock::now();
    in.input->prepareCapture();
    in.input->pauseCapture(); // before the start: nothing to pause
    EXPECT_EQ(in.input->state(), Prepared);
    in.input->unpauseCapture();
    EXPECT_EQ(in.input->state(), Prepared);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(in.log->count(), 0u) << "no timer was started";
    in.input->stopCapture();
    in.input->stopCapture();
    EXPECT_EQ(in.input->state(), Stopped);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(), 1.0);

    in.input->prepareCapture(); // and it can record after all that
    in.input->startCapture();
    ASSERT_TRUE(waitFor([&] { return in.log->count() >= 2; }));
    in.input->stopCapture();
    EXPECT_EQ(in.log->events().front().displayTime, 0);
}

TEST(NullVideoInput, RatesBelowOneFrameASecondAreRefused)
{
    for (float rate : {0.0f, 0.5f, -3.0f})
        EXPECT_THROW(NullVideoInput(ZELRectCreate(0, 0, 32, 16), rate, 32, 4), ZELException) << rate;
}

TEST(NullVideoInput, ABlackFrameThatCannotBeMadeFailsTheInput)
{
    platform::corevideo::setPixelBufferCreateHook([] { return CVReturn(kCVReturnAllocationFailed); });
    Input in(30);
    inputstest::FailureLog failures;
    in.input->attachObserver(&failures);
    zeltest::Retained<Recorder> recorder(new Recorder);
    recorder->addInput(in.input.get());
    recorder->prepareRecording();
    recorder->startRecording();
    bool failed = waitFor([&] { return recorder->state() == Errored; });
    platform::corevideo::setPixelBufferCreateHook(nullptr);
    ASSERT_TRUE(failed);
    EXPECT_EQ(in.input->state(), Errored);
    EXPECT_EQ(failures.count(), 1u);
    EXPECT_NE(failures.thread(0), std::this_thread::get_id()) << "told on the timer's thread";
    EXPECT_EQ(in.log->count(), 0u);
    recorder->stopRecording();
    in.input->stopCapture();
    EXPECT_EQ(in.input->state(), Errored);
    recorder->clearInputs();
}

TEST(NullVideoInput, GivesACameraMovieAPictureTrackOfTheRightLength)
{
    zeltest::TempDir dir;
    std::string path = dir.file("black.mov");
    zeltest::Retained<RealTimeQTCapture> movie(new RealTimeQTCapture(path, 32, 16, FOUR_CHAR_CODE("png "),
                                                                     codecLosslessQuality, 10, 32, false, "",
                                                                     FOUR_CHAR_CODE("aac ")));
    zeltest::Retained<Recorder> recorder(new Recorder);
    auto* input = new NullVideoInput(ZELRectCreate(0, 0, 32, 16), 15, 32, 4);
    recorder->addInput(input, static_cast<VideoCaptureHandler*>(movie.get()));
    recorder->prepareRecording();
    recorder->startRecording();
    auto begun = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    recorder->stopRecording();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    recorder->clearInputs();

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["time_base"], "1/30000");
    int64_t units = 0;
    for (auto const& p : zeltest::probePackets(path))
        units += p.duration;
    EXPECT_NEAR(double(units) / 30000, seconds, 0.15);
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-f", "rawvideo", "-pix_fmt",
                           "gray", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\0'), long(r.output.size())) << "black frames";
}

} // namespace
