// The Flash output controller: frames paired with their sound, the sound
// converted and cut into chunks, frames handed over upright with the cursor
// painted in, and the stops; every movie is read back by swf_check.py.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "flash/ControllerTestKit.h"
#include "flash/RealTimeSWFCapture.h"
#include "support/Retained.h"
#include "support/SWFCheck.h"
#include "support/SWFProbe.h"
#include "support/TestSupport.h"

using namespace controllertest;
using zeltest::SWFCheck;

namespace {

// A controller recording into a private folder with no player movie.
struct Capture {
    explicit Capture(bool withSound = true)
        : env("ZELCAPTURE_RESOURCES", resources.path()), path(dir.file("movie.swf")),
          controller(new RealTimeSWFCapture(path, 16, 16, 0, kBGRA, false, "", false))
    {
        controller->retain();
        if (withSound)
            controller->addInput(static_cast<AudioInput*>(&sound));
        controller->startCapture();
    }
    ~Capture() { controller->release(); }
    void frame(int periods, bool flipped = false)
    {
        Source source(flipped);
        slot.buffer->m_periods = periods;
        controller->videoEvent(&source, slot.buffer);
    }
    void sound16(size_t bytes, int16_t value = 1000)
    {
        std::vector<int16_t> samples(bytes / 2, value);
        controller->audioEvent(&sound, samples.data(), unsigned(bytes), nullptr);
    }
    SWFCheck finish()
    {
        controller->stoppingCapture();
        controller->stopCapture();
        return zeltest::checkSWF(path);
    }
    // The frame tags after frame 1's picture: ShowFrames (1) and sound blocks (19).
    static std::vector<int> frameAndSoundTags(SWFCheck const& check)
    {
        std::vector<int> out;
        bool pictureDone = false;
        for (auto const& t : check.tags) {
            if (t.code == 1)
                pictureDone = true;
            if (pictureDone && (t.code == 1 || t.code == 19))
                out.push_back(t.code);
        }
        return out;
    }

    zeltest::TempDir dir;
    zeltest::TempDir resources;
    zeltest::ScopedEnv env;
    std::string path;
    FedSound sound;
    RealTimeSWFCapture* controller;
    Slot slot{16, 16};
};

constexpr int kChunk = RealTimeSWFCapture::kChunkSize;

TEST(SWFCapturePairing, EachPeriodOfAFrameGetsOneChunkOfSound)
{
    struct Case {
        const char* what;
        bool withSound;
        int chunksQueued;
        int periods;
        std::vector<int> tags; // after frame 1's picture
    } cases[] = {
        {"no audio input, 3 periods", false, 0, 3, {1, 1, 1}},
        {"1 period, one chunk", true, 1, 1, {1, 19}},
        {"3 periods, three chunks", true, 3, 3, {1, 19, 1, 19, 1, 19}},
    };
    for (Case const& c : cases) {
        Capture capture(c.withSound);
        for (int i = 0; i < c.chunksQueued; ++i)
            capture.sound16(kChunk);
        capture.frame(c.periods);
        EXPECT_EQ(capture.controller->getListTotalBytesUsed(), 0) << c.what;
        SWFCheck check = capture.finish();
        ASSERT_EQ(check.error, "") << c.what;
        EXPECT_EQ(Capture::frameAndSoundTags(check), c.tags) << c.what;
        EXPECT_EQ(check.headerInt("frameCount"), c.periods) << c.what;
    }
}

TEST(SWFCapturePairing, SoundIsCutIntoChunksOfOneMovieFrame)
{
    Capture capture;
    for (int i = 0; i < 5; ++i)
        capture.sound16(1000);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), 5000);
    capture.frame(1);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), 590) << "the fifth piece began the second chunk";
    capture.sound16(kChunk - 590);
    capture.frame(1);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), 0);
    SWFCheck check = capture.finish();
    ASSERT_EQ(check.error, "");
    // The last frame's sound comes after its ShowFrame, in a frame that never ends.
    EXPECT_EQ(check.blocksPerFrame, (std::vector<int>{0, 1}));
    EXPECT_EQ(check.count(19), 2);
}

TEST(SWFCapturePairing, AStopLetsAWaitingFrameGoOnWithoutSound)
{
    Capture capture;
    capture.slot.buffer->m_rate = 0.2f; // a period of 5 s: the frame would wait that long
    auto started = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        capture.controller->stoppingCapture();
    });
    capture.frame(3);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    stopper.join();
    EXPECT_LT(waited, 3.0);
    SWFCheck check = capture.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(Capture::frameAndSoundTags(check), std::vector<int>{1}) << "no sound and no repeated frames";
}

TEST(SWFCapturePairing, AStalledInputGetsSilenceAfterOnePeriodAndItsLateSoundIsDropped)
{
    Capture capture;
    auto started = std::chrono::steady_clock::now();
    capture.frame(2); // rate 10: at most 0.1 s
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(waited, 1.0) << "the screen thread waited " << waited << " s for sound that never came";
    EXPECT_GE(waited, 0.05);
    // The sound comes late, all at once: the frames owed silence drop what runs ahead.
    for (int i = 0; i < 4; ++i)
        capture.sound16(kChunk, int16_t(i + 1));
    capture.frame(1);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), kChunk) << "one chunk of slack stays";
    capture.frame(1);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), 0);
    SWFCheck check = capture.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(Capture::frameAndSoundTags(check), (std::vector<int>{1, 19, 1, 19, 1, 19, 1, 19}));
}

TEST(SWFCapturePairing, ASecondAudioInputIsRefused)
{
    Capture capture;
    FedSound second("second");
    testing::internal::CaptureStdout();
    capture.controller->addInput(static_cast<AudioInput*>(&second));
    capture.controller->addInput(static_cast<AudioInput*>(&capture.sound)); // the same one again: nothing to say
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "RealTimeSWFCapture: a second audio input is refused: the Flash movie carries one sound stream\n");
    std::vector<int16_t> samples(kChunk / 2, 7);
    capture.controller->audioEvent(&second, samples.data(), kChunk, nullptr);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), 0);
    capture.sound16(kChunk);
    EXPECT_EQ(capture.controller->getListTotalBytesUsed(), kChunk);
}

TEST(SWFCapturePairing, StoppingTwiceIsHarmlessAndANeverStoppedRecordingIsStillWritten)
{
    {
        Capture capture;
        capture.sound16(kChunk);
        capture.frame(1);
        capture.controller->stoppingCapture();
        capture.controller->stopCapture();
        capture.controller->stopCapture();
        capture.controller->stoppingCapture();
        capture.frame(1); // after the stop: nothing to write into
        capture.controller->startCapture();
        SWFCheck check = zeltest::checkSWF(capture.path);
        ASSERT_EQ(check.error, "");
        EXPECT_EQ(check.headerInt("frameCount"), 1);
    }
    zeltest::TempDir dir;
    std::string path = dir.file("unstopped.swf");
    {
        zeltest::ScopedEnv env("ZELCAPTURE_RESOURCES", dir.path());
        Slot slot(16, 16);
        Source source(false);
        zeltest::Retained<RealTimeSWFCapture> controller(
            new RealTimeSWFCapture(path, 16, 16, 0, kBGRA, false, "", false));
        controller->startCapture();
        controller->videoEvent(&source, slot.buffer);
    }
    EXPECT_EQ(zeltest::checkSWF(path).headerInt("frameCount"), 1);

    zeltest::Retained<RealTimeSWFCapture> unnamed(new RealTimeSWFCapture("", 16, 16, 0, kBGRA, false, "", false));
    testing::internal::CaptureStdout();
    unnamed->startCapture();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no movie is recorded"), std::string::npos);
}

// The movie is upright whichever way the source stores its rows, in its
// colours whatever the frame's byte order, with the cursor where the pointer is.
struct Orientation {
    const char* name;
    bool flipped;
    uint32_t pixelFormat;
    bool cursorPixels;
};

class SWFCaptureFrames : public ::testing::TestWithParam<Orientation> {};

TEST_P(SWFCaptureFrames, AreUprightWithTheCursorAtThePointer)
{
    Orientation const& o = GetParam();
    constexpr int W = 24, H = 20;
    Capture capture(false);
    Slot slot(W, H, o.pixelFormat);
    // The picture: each row its own colour, each column a shade of blue.
    std::vector<uint8_t> expected(size_t(W) * H * 4);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* e = &expected[(size_t(y) * W + x) * 4];
        e[0] = b, e[1] = g, e[2] = r, e[3] = 0xFF;
        int row = o.flipped ? H - 1 - y : y;
        uint8_t* p = slot.pixels() + (size_t(row) * W + x) * 4;
        switch (o.pixelFormat) {
        case 0x42475241: p[0] = b, p[1] = g, p[2] = r, p[3] = 0xFF; break; // BGRA
        case 0x52474241: p[0] = r, p[1] = g, p[2] = b, p[3] = 0xFF; break; // RGBA
        default: p[0] = 0xFF, p[1] = r, p[2] = g, p[3] = b; break;         // ARGB
        }
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            put(x, y, uint8_t(y * 12), uint8_t(0x80), uint8_t(x * 10));

    // A 4 x 4 cursor whose rows differ, hot spot (1, 1), the pointer at (10, 7):
    // its top-left pixel lands on (9, 6). The screen grabber gives a cursor
    // its frame's row order: a flipped source has the image's rows reversed,
    // the hot spot's row counted from the other end and the position as is;
    // the other source has the position's row counted from the bottom.
    constexpr int CW = 4, CH = 4;
    tagZELImageFormat cursorFormat{CW, CH, kBGRA, 4};
    CursorBuffer* cursor = slot.buffer->m_cursor;
    if (o.cursorPixels) {
        cursor->create(&cursorFormat);
        for (int cy = 0; cy < CH; ++cy)
            for (int cx = 0; cx < CW; ++cx) {
                int row = o.flipped ? CH - 1 - cy : cy;
                uint8_t* c = cursor->m_data + (size_t(row) * CW + cx) * 4;
                c[0] = 0xFF, c[1] = uint8_t(cy * 60), c[2] = 0xFF, c[3] = 0xFF;
                uint8_t* e = &expected[(size_t(6 + cy) * W + 9 + cx) * 4];
                e[0] = 0xFF, e[1] = uint8_t(cy * 60), e[2] = 0xFF;
            }
    }
    cursor->m_hotSpot = CGPoint{1, o.flipped ? float(CH - 1) : 1.0f};
    cursor->m_position = CGPoint{10, o.flipped ? 7.0f : float(H - 7)};

    Source source(o.flipped, W, H);
    capture.controller->videoEvent(&source, slot.buffer);
    capture.controller->stoppingCapture();
    capture.controller->stopCapture();
    std::string frames = capture.dir.file("expected.raw");
    zeltest::writeFile(frames, std::string(expected.begin(), expected.end()));
    SWFCheck check = zeltest::checkSWF(capture.path, frames, W, H);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.matchedFrames, 1) << (check.mismatches.empty() ? "" : check.mismatches[0]);
    EXPECT_EQ(check.header["stage"], "0,480,0,760");
}

INSTANTIATE_TEST_SUITE_P(Sources, SWFCaptureFrames,
                         ::testing::Values(Orientation{"GrabbedTopDownBGRA", false, 0x42475241, true},
                                           Orientation{"FlippedBGRA", true, 0x42475241, true},
                                           Orientation{"TopDownRGBA", false, 0x52474241, true},
                                           Orientation{"FlippedARGB", true, 0x00000020, true},
                                           Orientation{"CursorWithoutPixels", false, 0x42475241, false}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(SWFCaptureSound, FloatStereoAt44100BecomesTheMovieSine)
{
    Capture capture;
    SoundDescription** description = floatStereo44100();
    constexpr int kFrames = 20;
    const long total = 44100L * kFrames / 10;
    std::vector<float> stereo(size_t(total) * 2);
    for (long i = 0; i < total; ++i)
        stereo[size_t(i) * 2] = stereo[size_t(i) * 2 + 1] = float(0.5 * std::sin(2 * M_PI * 441.0 * double(i) / 44100.0));
    // In pieces of 10 ms, with a frame after every 0.1 s.
    for (int f = 0; f < kFrames; ++f) {
        for (int p = 0; p < 10; ++p) {
            float* piece = stereo.data() + (size_t(f) * 4410 + size_t(p) * 441) * 2;
            capture.controller->audioEvent(&capture.sound, reinterpret_cast<short*>(piece), 441 * 8, description);
        }
        capture.frame(1);
    }
    DisposeHandle(reinterpret_cast<Handle>(description));
    SWFCheck check = capture.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.count(19), kFrames) << "each 0.1 s of input made one chunk";

    // ffmpeg may decode one sample more per block (room for one more code in
    // its last byte): the blocks are laid side by side without it.
    std::vector<int16_t> decoded = zeltest::decodeSWFSound(capture.path);
    ASSERT_GE(decoded.size(), size_t(2205 * kFrames));
    const size_t perBlock = decoded.size() / kFrames;
    double signal = 0, noise = 0;
    for (size_t k = 0; k < size_t(2205 * kFrames); ++k) {
        double want = 0.5 * 32768.0 * std::sin(2 * M_PI * 441.0 * double(k) / 22050.0);
        double got = decoded[(k / 2205) * perBlock + k % 2205];
        signal += want * want;
        noise += (want - got) * (want - got);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 20.0) << "the sine at its rate, level and place";
}

TEST(SWFSoundConverterFormats, EachFormatBecomesMonoSixteenBitAt22050)
{
    auto f = [](double rate, unsigned channels, unsigned bits, uint32_t flags) {
        AudioStreamBasicDescription d{};
        d.mSampleRate = rate;
        d.mFormatID = kAudioFormatLinearPCM;
        d.mFormatFlags = flags;
        d.mBitsPerChannel = bits;
        d.mChannelsPerFrame = channels;
        d.mBytesPerFrame = (bits / 8) * channels;
        return d;
    };
    const uint32_t sInt = kAudioFormatFlagIsSignedInteger, flt = kAudioFormatFlagIsFloat;
    {
        // 16-bit stereo at 44100: every other frame, channels averaged.
        SWFSoundConverter c;
        std::vector<int16_t> in{1000, 3000, -100, -300, 5000, 7000, 8, 8}, out;
        ASSERT_TRUE(c.convert(f(44100, 2, 16, sInt), in.data(), in.size() * 2, out));
        EXPECT_EQ(out, (std::vector<int16_t>{2000, 6000}));
    }
    {
        // 8-bit unsigned mono at 11025: one sample between each two.
        SWFSoundConverter c;
        std::vector<uint8_t> in{128, 192, 64}, out8;
        std::vector<int16_t> out;
        ASSERT_TRUE(c.convert(f(11025, 1, 8, 0), in.data(), in.size(), out));
        EXPECT_EQ(out, (std::vector<int16_t>{0, 8192, 16384, 0, -16384}));
        std::vector<uint8_t> more{128};
        ASSERT_TRUE(c.convert(f(11025, 1, 8, 0), more.data(), more.size(), out));
        EXPECT_EQ(out.back(), 0) << "the step between calls is interpolated too";
        EXPECT_EQ(out.size(), 7u);
    }
    {
        // Big-endian 24-bit and planar float: the same values.
        SWFSoundConverter c;
        std::vector<uint8_t> in{0x40, 0x00, 0x00, 0xC0, 0x00, 0x00};
        std::vector<int16_t> out;
        ASSERT_TRUE(c.convert(f(22050, 1, 24, sInt | kAudioFormatFlagIsBigEndian), in.data(), in.size(), out));
        EXPECT_EQ(out, (std::vector<int16_t>{16384, -16384}));
        SWFSoundConverter planar;
        std::vector<float> planes{0.25f, 0.5f, 0.75f, 1.0f}, none;
        out.clear();
        ASSERT_TRUE(planar.convert(f(22050, 2, 32, flt | kAudioFormatFlagIsNonInterleaved), planes.data(), 16, out));
        EXPECT_EQ(out, (std::vector<int16_t>{16384, 24576}));
    }
    {
        SWFSoundConverter c;
        std::vector<int16_t> out;
        AudioStreamBasicDescription aac = f(44100, 2, 16, sInt);
        aac.mFormatID = 0x61616320;
        int16_t x = 0;
        EXPECT_FALSE(c.convert(aac, &x, 2, out));
        EXPECT_FALSE(c.convert(f(44100, 2, 12, sInt), &x, 2, out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(SWFSoundConverter::isMovieFormat(SWFSoundConverter::movieFormat()));
        EXPECT_FALSE(SWFSoundConverter::isMovieFormat(f(22050, 1, 16, sInt | kAudioFormatFlagIsBigEndian)));
    }
}

// The pairing under load: a screen thread, a sound thread and pauses from a
// third thread, as a recording with a quick timer has them. Run under
// ThreadSanitizer too.
TEST(SWFCapturePairing, StressOfFramesSoundAndPausesKeepsTheChunksWhole)
{
    Capture capture;
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    capture.slot.buffer->m_rate = 500; // a period of 2 ms
    std::thread screen([&] {
        std::mt19937 random(1);
        Source source(false);
        while (!done) {
            capture.slot.buffer->m_periods = 1 + int(random() % 3);
            capture.slot.pixels()[random() % 1024] ^= 0x5A;
            capture.controller->videoEvent(&source, capture.slot.buffer);
            ++frames;
        }
    });
    std::thread sound([&] {
        std::mt19937 random(2);
        std::vector<int16_t> samples(4000, 300);
        while (!done) {
            unsigned bytes = 2 * (1 + unsigned(random() % 3000));
            capture.controller->audioEvent(&capture.sound, samples.data(), bytes, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread pauser([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
            capture.controller->pausingCapture(0);
            capture.controller->pauseCapture(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            capture.controller->unpauseCapture();
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    done = true;
    pauser.join();
    sound.join();
    capture.controller->stoppingCapture();
    screen.join();
    EXPECT_GT(frames.load(), 50);
    int queued = capture.controller->getListTotalBytesUsed();
    EXPECT_GE(queued, 0);
    SWFCheck check = capture.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_GT(check.count(19), 10);
    EXPECT_EQ(check.count(1), check.headerInt("frameCount"));
}

} // namespace
