// The movie controller read back with ffprobe/ffmpeg: camera frames held
// through a pause and written exactly up to the pause point, screen frames
// timed by their periods, the life cycle's stop and restart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/VideoEventIssuer.h"
#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/RealTimeQTCapture.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/quicktime/ImageCompression.h"
#include "platform/quicktime/MacTypes.h"
#include "quicktime/QTAudioTestSupport.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

using ZELCapture::CaptureBuffer;
using ZELCapture::FrameBuffer;
using ZELCapture::RealTimeQTCapture;

namespace {

constexpr unsigned kWidth = 32, kHeight = 16;
constexpr uint32_t kBGRA = 0x42475241;
constexpr long kScale = 30000;

class Source : public ZELCapture::VideoEventIssuer {
public:
    explicit Source(bool flipped = false) : m_flipped(flipped) { retain(); }
    bool isFlipped() override { return m_flipped; }
    tagZELRect getRect() override { return ZELRectCreate(0, 0, kWidth, kHeight); }
    unsigned int getFrameRate() override { return 15; }
    uint32_t getPixelFormat() override { return kBGRA; }
    unsigned int getBytesPerPixel() override { return 4; }

private:
    bool m_flipped;
};

// A camera-like pixel buffer that owns its bytes: one grey level, which the
// decoded frame shows again, so the frames can be told apart in the movie.
CVPixelBufferRef greyBuffer(unsigned char level)
{
    auto* bytes = static_cast<unsigned char*>(std::malloc(kWidth * kHeight * 4));
    for (unsigned i = 0; i < kWidth * kHeight; ++i) {
        bytes[i * 4] = bytes[i * 4 + 1] = bytes[i * 4 + 2] = level;
        bytes[i * 4 + 3] = 255;
    }
    CVPixelBufferRef buffer = nullptr;
    CVPixelBufferCreateWithBytes(nullptr, kWidth, kHeight, kBGRA, bytes, kWidth * 4,
                                 [](void*, const void* base) { std::free(const_cast<void*>(base)); }, nullptr,
                                 nullptr, &buffer);
    return buffer;
}

// One camera frame as the camera delivers it: the caller's references go at once.
void cameraFrame(RealTimeQTCapture& movie, Source* source, unsigned char level, long long time,
                 long long duration = 1000)
{
    CVPixelBufferRef buffer = greyBuffer(level);
    movie.videoEvent(source, buffer, time, duration, int32_t(kScale), 3, nullptr);
    CVPixelBufferRelease(buffer);
}

struct Movie {
    zeltest::TempDir dir;
    std::string path = dir.file("movie.mov");
    RealTimeQTCapture* capture;
    explicit Movie(unsigned long codec = FOUR_CHAR_CODE("png "))
        : capture(new RealTimeQTCapture(path, kWidth, kHeight, codec, codecLosslessQuality, 10, kBGRA, false, "",
                                        FOUR_CHAR_CODE("aacl")))
    {
        capture->retain();
    }
    ~Movie() { capture->release(); }
    RealTimeQTCapture& operator*() { return *capture; }
    RealTimeQTCapture* operator->() { return capture; }
};

std::vector<int64_t> durations(std::string const& path)
{
    std::vector<int64_t> d;
    for (auto const& p : zeltest::probePackets(path))
        if (p.stream == 0)
            d.push_back(p.duration);
    return d;
}

// The grey level of every stored frame, in order.
std::vector<int> greyLevels(std::string const& path)
{
    // The movie's time base for the output: frames a unit long keep their own time stamps.
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-fps_mode", "passthrough",
                           "-enc_time_base", "1/30000", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<int> levels;
    for (size_t at = 0; at + kWidth * kHeight <= r.output.size(); at += kWidth * kHeight)
        levels.push_back(static_cast<unsigned char>(r.output[at]));
    return levels;
}

struct HoldBackCase {
    const char* name;
    double pausePoint;
    std::vector<int64_t> durations; // of every sample in the track
    std::vector<int> levels;        // which frames they are
    double cameraSeconds;
};

class CameraHoldBack : public testing::TestWithParam<HoldBackCase> {};

// Three frames written (0.1 s), three held while the pause is negotiated, one after the resume.
TEST_P(CameraHoldBack, HeldFramesAreWrittenUpToThePausePointAndTheRestDropped)
{
    HoldBackCase const& c = GetParam();
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    for (int i = 0; i < 3; ++i)
        cameraFrame(*movie, &source, static_cast<unsigned char>(10 * (i + 1)), i * 1000);
    EXPECT_DOUBLE_EQ(movie->pausingCapture(0.12), 0.1) << "without sound the camera seconds are the answer";
    for (int i = 3; i < 6; ++i)
        cameraFrame(*movie, &source, static_cast<unsigned char>(10 * (i + 1)), i * 1000);
    EXPECT_NEAR(movie->cameraSeconds(), 0.1, 1e-9) << "held frames are not written yet";
    movie->pauseCapture(c.pausePoint);
    EXPECT_NEAR(movie->cameraSeconds(), c.cameraSeconds, 1e-9);
    movie->unpauseCapture();
    cameraFrame(*movie, &source, 100, 6000);
    EXPECT_EQ(movie->getNumScreenFramesWritten(), 0) << "camera frames are not screen frames";
    movie->stopCapture();

    EXPECT_EQ(durations(movie.path), c.durations);
    EXPECT_EQ(greyLevels(movie.path), c.levels);
}

INSTANTIATE_TEST_SUITE_P(
    PausePoints, CameraHoldBack,
    testing::Values(
        HoldBackCase{"LastHeldFrameShortened", 0.15, {1000, 1000, 1000, 1000, 500, 1000}, {10, 20, 30, 40, 50, 100},
                     0.15},
        HoldBackCase{"NoneWhenTheCameraReachesThePoint", 0.1, {1000, 1000, 1000, 1000}, {10, 20, 30, 100}, 0.1},
        HoldBackCase{"AllBeforeALaterPoint", 0.25, {1000, 1000, 1000, 1000, 1000, 1000, 1000},
                     {10, 20, 30, 40, 50, 60, 100}, 0.2}),
    [](testing::TestParamInfo<HoldBackCase> const& info) { return std::string(info.param.name); });

TEST(RealTimeQTCapture, HeldFramesCountInThePauseBufferOnlyUpToTheSoundsHeldLength)
{
    Source source;
    qttest::ToneInput tone(2, 44100, 32);
    Movie movie;
    movie->setIsCompressed(false);
    movie->addInput(&source);
    movie->addInput(&tone);
    movie->startCapture();
    SoundDescription** description = qttest::floatDescription(2, 44100);
    auto sound = qttest::tone(440, 44100, 0, 22050); // 0.5 s
    movie->audioEvent(&tone, reinterpret_cast<short*>(sound.data()), unsigned(sound.size() * 4), description);
    cameraFrame(*movie, &source, 10, 0, 3000); // 0.1 s
    EXPECT_DOUBLE_EQ(movie->pausingCapture(0.5), 0.5) << "the larger of sound and camera";
    EXPECT_DOUBLE_EQ(movie->maxSecondsRecorded(), 0.5);
    EXPECT_DOUBLE_EQ(movie->minSecondsRecorded(), 0.1);
    cameraFrame(*movie, &source, 20, 3000, 3000);
    auto more = qttest::tone(440, 44100, 22050, 4410); // 0.1 s, held
    movie->audioEvent(&tone, reinterpret_cast<short*>(more.data()), unsigned(more.size() * 4), description);
    EXPECT_NEAR(movie->pauseBufferLength(), 0.1, 1e-6);
    movie->pauseCapture(0.5);
    movie->stopCapture();
    DisposeHandle(reinterpret_cast<Handle>(description));

    auto streams = zeltest::probeStreams(movie.path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[1]["codec_type"], "audio");
    EXPECT_EQ(durations(movie.path), (std::vector<int64_t>{3000, 3000})) << "the camera caught up to 0.2 s";
}

// One screen-frame slot as the capture actor hands it to the movie.
struct ScreenSlot {
    CaptureBuffer* slot;
    ScreenSlot()
    {
        tagZELImageFormat format{kWidth, kHeight, kBGRA, 4};
        slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame);
        slot->retain();
    }
    ~ScreenSlot() { slot->release(); }
    ScreenSlot(ScreenSlot const&) = delete;
    ScreenSlot& operator=(ScreenSlot const&) = delete;
    unsigned char* pixels() { return static_cast<unsigned char*>(slot->m_frame->m_data); }
    void send(RealTimeQTCapture& movie, Source* source, int periods, float rate)
    {
        slot->m_periods = periods;
        slot->m_rate = rate;
        movie.videoEvent(source, slot);
    }
};

struct ScreenCase {
    const char* name;
    bool flipped;
    float rate;
    std::vector<int> periods;
    std::vector<int64_t> durations;
};

class ScreenFrames : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenFrames, LastAsManyPeriodsAsTheyStandForInTheRightRowOrder)
{
    ScreenCase const& c = GetParam();
    Source source(c.flipped);
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    ScreenSlot slot;
    for (int periods : c.periods) {
        // Top row white, the rest black, in memory order.
        std::memset(slot.pixels(), 0, kWidth * kHeight * 4);
        std::memset(slot.pixels(), 0xff, kWidth * 4);
        slot.send(*movie, &source, periods, c.rate);
    }
    EXPECT_EQ(movie->getNumScreenFramesWritten(), int(c.periods.size()));
    int64_t total = 0;
    for (int64_t d : c.durations)
        total += d;
    EXPECT_EQ(movie->videoDuration(&source), total);
    EXPECT_EQ(movie->videoDuration(nullptr), 0);
    Source stranger;
    EXPECT_EQ(movie->videoDuration(&stranger), 0);
    movie->stopCapture();

    EXPECT_EQ(durations(movie.path), c.durations);
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-i", movie.path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "gray", "-"});
    ASSERT_EQ(r.output.size(), size_t(kWidth * kHeight)) << r.output;
    const int top = static_cast<unsigned char>(r.output[0]);
    const int bottom = static_cast<unsigned char>(r.output[(kHeight - 1) * kWidth]);
    // A flipped source's first memory row is the picture's bottom.
    EXPECT_EQ(top, c.flipped ? 0 : 255);
    EXPECT_EQ(bottom, c.flipped ? 255 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ScreenFrames,
    testing::Values(ScreenCase{"FifteenAFrame", false, 15, {1, 2, 1}, {2000, 4000, 2000}},
                    ScreenCase{"ThirtyFlipped", true, 30, {1, 3}, {1000, 3000}},
                    // 30000 / 7 units a period: each frame ends at its periods' media time,
                    // rounded, so the movie does not drift short of the periods.
                    ScreenCase{"SevenAddsUpWithoutDrift", false, 7, {1, 1, 1, 2}, {4286, 4285, 4286, 8572}}),
    [](testing::TestParamInfo<ScreenCase> const& info) { return std::string(info.param.name); });

struct ScreenPauseCase {
    const char* name;
    double pausePoint;              // where the Recorder cuts, after 3 frames of 1000 units
    std::vector<int64_t> durations; // of every sample in the track
};

class ScreenPause : public testing::TestWithParam<ScreenPauseCase> {};

// The screen tracks take part in the pause: the movie answers how far they
// reach, and after the pause the track goes on from the common pause point,
// its next frame making up for what its last one fell short of the point or
// went past it, so the screen keeps time with what was cut there.
TEST_P(ScreenPause, TheTrackGoesOnFromThePausePoint)
{
    ScreenPauseCase const& c = GetParam();
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    ScreenSlot slot;
    unsigned char level = 0;
    auto frame = [&](int periods) {
        std::memset(slot.pixels(), level += 20, kWidth * kHeight * 4);
        slot.send(*movie, &source, periods, 30);
    };
    for (int i = 0; i < 3; ++i)
        frame(1);
    EXPECT_DOUBLE_EQ(movie->pausingCapture(0.2), 0.1) << "the screen track's seconds";
    movie->pauseCapture(c.pausePoint);
    movie->unpauseCapture();
    frame(1);
    frame(2);
    movie->stopCapture();
    EXPECT_EQ(durations(movie.path), c.durations);
    int64_t total = 0;
    for (int64_t d : c.durations)
        total += d;
    auto r = zeltest::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie.path});
    EXPECT_NEAR(std::atof(r.output.c_str()), double(total) / kScale, 1e-3) << r.output;
    EXPECT_EQ(greyLevels(movie.path), (std::vector<int>{20, 40, 60, 80, 100})) << "every frame once, in order";
}

INSTANTIATE_TEST_SUITE_P(
    Points, ScreenPause,
    testing::Values(ScreenPauseCase{"AtTheScreensEnd", 0.1, {1000, 1000, 1000, 1000, 2000}},
                    ScreenPauseCase{"PastTheScreensEnd", 0.15, {1000, 1000, 1000, 2500, 2000}},
                    ScreenPauseCase{"ShortOfTheScreensEnd", 0.08, {1000, 1000, 1000, 400, 2000}},
                    // A frame lasts at least a unit: the track catches up over the frames.
                    ScreenPauseCase{"FarShortOfTheScreensEnd", 0.02, {1000, 1000, 1000, 1, 599}}),
    [](testing::TestParamInfo<ScreenPauseCase> const& info) { return std::string(info.param.name); });

TEST(RealTimeQTCapture, StopTwiceFinalizesOnceAndAStartAfterwardsThrows)
{
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    cameraFrame(*movie, &source, 10, 0);
    movie->stoppingCapture();
    movie->stopCapture();
    EXPECT_TRUE(movie->isFinalized());
    EXPECT_NO_THROW(movie->stopCapture());
    EXPECT_THROW(movie->startCapture(), ZELException);
    EXPECT_THROW(movie->unpauseCapture(), ZELException);
    EXPECT_EQ(durations(movie.path), (std::vector<int64_t>{1000}));
}

TEST(RealTimeQTCapture, StoppingWhilePausedKeepsWhatWasWritten)
{
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    cameraFrame(*movie, &source, 10, 0);
    cameraFrame(*movie, &source, 20, 1000);
    movie->pausingCapture(0.05);
    movie->pauseCapture(movie->maxSecondsRecorded());
    movie->stopCapture();
    EXPECT_EQ(durations(movie.path), (std::vector<int64_t>{1000, 1000}));
    auto r = zeltest::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie.path});
    EXPECT_NEAR(std::atof(r.output.c_str()), 2000.0 / kScale, 1e-3) << r.output;
}

// The Recorder resumes without a pauseCapture when its inputs did not pause in
// time: what was held is written and the recording goes on.
TEST(RealTimeQTCapture, AResumeAfterAnUnfinishedPauseWritesTheHeldFrames)
{
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    cameraFrame(*movie, &source, 10, 0);
    movie->pausingCapture(0.05);
    cameraFrame(*movie, &source, 20, 1000);
    movie->unpauseCapture();
    EXPECT_NEAR(movie->cameraSeconds(), 2000.0 / kScale, 1e-9);
    cameraFrame(*movie, &source, 30, 2000);
    movie->stopCapture();
    EXPECT_EQ(greyLevels(movie.path), (std::vector<int>{10, 20, 30}));
}

TEST(RealTimeQTCapture, ACodecWithNoEncoderFailsWhenTheSourceIsAdded)
{
    Source source;
    Movie movie(FOUR_CHAR_CODE("zelc"));
    EXPECT_ANY_THROW(movie->addInput(&source));
}

// A recording that ends before its first frame, whether its set-up failed or
// it was stopped at once, leaves neither a movie without streams nor a
// recovery file; one frame and both stay.
TEST(RealTimeQTCapture, AStopBeforeTheFirstFrameLeavesNoFiles)
{
    struct Case {
        const char* name;
        uint32_t codec;
        bool started;
        int frames;
        bool filesStay;
    };
    const Case cases[] = {
        {"a codec with no encoder", FOUR_CHAR_CODE("zelc"), false, 0, false},
        {"stopped before it started", FOUR_CHAR_CODE("png "), false, 0, false},
        {"stopped before the first frame", FOUR_CHAR_CODE("png "), true, 0, false},
        {"stopped after one frame", FOUR_CHAR_CODE("png "), true, 1, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::TempDir dir;
        const std::string path = dir.file("movie.mov"), recovery = dir.file("camera.bif");
        Source source;
        auto* movie = new RealTimeQTCapture(path, kWidth, kHeight, c.codec, codecLosslessQuality, 10, kBGRA, true,
                                            recovery, FOUR_CHAR_CODE("aacl"));
        movie->retain();
        try {
            movie->addInput(&source);
            if (c.started)
                movie->startCapture();
            for (int n = 0; n < c.frames; ++n)
                cameraFrame(*movie, &source, 10, n * 1000);
        } catch (std::exception const&) {
            EXPECT_EQ(FOUR_CHAR_CODE("zelc"), c.codec) << "only the set-up without an encoder fails";
        }
        movie->stoppingCapture();
        movie->stopCapture();
        EXPECT_TRUE(movie->isFinalized());
        movie->release();
        EXPECT_EQ(c.filesStay, std::filesystem::exists(path));
        EXPECT_EQ(c.filesStay, std::filesystem::exists(recovery));
        if (c.filesStay)
            EXPECT_EQ(durations(path).size(), size_t(c.frames));
    }
}

// A source added after the stop is refused as such, before any track is
// made for it (the sanitizer runs' leak checker watches for one left over).
TEST(RealTimeQTCapture, ASourceAddedAfterTheStopIsRefused)
{
    Source first, late;
    Movie movie;
    movie->addInput(&first);
    movie->startCapture();
    cameraFrame(*movie, &first, 10, 0);
    movie->stopCapture();
    try {
        movie->addInput(&late);
        ADD_FAILURE() << "a source was added to a finalized movie";
    } catch (ZELException const& e) {
        EXPECT_NE(std::string(e.what()).find("already finalized: " + movie.path), std::string::npos) << e.what();
    }
    EXPECT_EQ(movie->videoDuration(&late), 0);
    EXPECT_EQ(durations(movie.path), (std::vector<int64_t>{1000}));
}

// A camera thread that delivers frames until told to stop, as a real camera
// does while the Recorder pauses and stops around it.
class CameraThread {
public:
    CameraThread(RealTimeQTCapture& movie, Source* source)
        : m_thread([this, &movie, source] {
              try {
                  for (long long n = 0; !m_stop.load(); ++n) {
                      cameraFrame(movie, source, static_cast<unsigned char>(n), n * 1000);
                      m_delivered.fetch_add(1);
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              } catch (std::exception const& e) {
                  m_failure = e.what();
              }
          })
    {
    }
    ~CameraThread() { stop(); }

    long long delivered() const { return m_delivered.load(); }
    // Returns what the thread failed with, empty when nothing.
    std::string stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_failure;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_delivered{0};
    std::string m_failure;
    std::thread m_thread;
};

// Waits up to ten seconds for `done`.
bool eventually(std::function<bool()> const& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The camera does not wait for the pause: its frames keep coming while
// pauseCapture writes the held ones, while the movie is paused and while it
// is stopped. Run under ThreadSanitizer this shows the camera state shared
// only under its lock.
TEST(RealTimeQTCapture, ACameraDeliveringThroughPauseAndStopWritesUpToThePausePointOnly)
{
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    CameraThread camera(*movie, &source);
    ASSERT_TRUE(eventually([&] { return movie->cameraSeconds() >= 0.1; }));

    const double recorded = movie->pausingCapture(0.0);
    const long long atPausing = camera.delivered();
    ASSERT_TRUE(eventually([&] { return camera.delivered() >= atPausing + 4; })) << "three frames held at least";
    const double pausePoint = recorded + 0.1;
    movie->pauseCapture(pausePoint);
    EXPECT_NEAR(movie->cameraSeconds(), pausePoint, 1e-4) << "held frames written up to the pause point";

    const long long atPause = camera.delivered();
    ASSERT_TRUE(eventually([&] { return camera.delivered() >= atPause + 5; }));
    EXPECT_NEAR(movie->cameraSeconds(), pausePoint, 1e-4) << "frames that come while paused are dropped";

    movie->unpauseCapture();
    ASSERT_TRUE(eventually([&] { return movie->cameraSeconds() >= pausePoint + 0.1; })) << "written again";
    movie->stopCapture();
    const double written = movie->cameraSeconds();
    const long long atStop = camera.delivered();
    ASSERT_TRUE(eventually([&] { return camera.delivered() >= atStop + 3; }));
    EXPECT_EQ(camera.stop(), "");
    EXPECT_DOUBLE_EQ(movie->cameraSeconds(), written) << "frames that come after the stop are dropped";

    int64_t stored = 0;
    for (int64_t d : durations(movie.path))
        stored += d;
    EXPECT_NEAR(double(stored), written * kScale, 1.0) << "every counted second is in the movie";
}

TEST(RealTimeQTCaptureDeathTest, EncodedFramesHaveNoRouteHere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Source source;
    Movie movie;
    movie->addInput(&source);
    EXPECT_DEATH(movie->videoEvent(&source, static_cast<ZELCapture::CompressedCaptureBuffer*>(nullptr)), "false");
}

TEST(RealTimeQTCaptureDeathTest, AResumeWhileRunningIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Source source;
    Movie movie;
    movie->addInput(&source);
    movie->startCapture();
    EXPECT_DEATH(movie->unpauseCapture(), "!m_isRunning");
    EXPECT_DEATH(movie->startCapture(), "!m_isRunning");
}

} // namespace
