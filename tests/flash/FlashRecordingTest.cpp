// Flash recordings end to end: frames and sound through RealTimeSWFCapture
// into a movie merged with a test player movie, read back by swf_check.py,
// yaswfp and ffprobe; and a recording of the real screen of a private
// display, fed by the actor screen input and a sound input on its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "ZELCapture/Recorder.h"
#include "core/cursor/CustomCursorCapture.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/position/CapturePosition.h"
#include "core/screen/FullFrameCapture.h"
#include "flash/ControllerTestKit.h"
#include "flash/FlashTestKit.h"
#include "flash/RealTimeSWFCapture.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"
#include "support/DrawingClient.h"
#include "support/MovieProbe.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"
#include "support/SWFCheck.h"
#include "support/SWFProbe.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

using namespace controllertest;
using zeltest::Retained;
using zeltest::SWFCheck;

namespace {

std::map<std::string, std::string> soundStream(std::string const& path)
{
    for (auto const& stream : zeltest::probeStreams(path))
        if (stream.count("codec_type") && stream.at("codec_type") == "audio")
            return stream;
    ADD_FAILURE() << "ffprobe finds no sound in " << path;
    return {};
}

// The smallest ID the recorded movie defines (the player's lie below 1500).
int firstRecordedID(SWFCheck const& check)
{
    int first = 1 << 30;
    for (auto const& t : check.tags)
        if (t.id >= 1500)
            first = std::min(first, t.id);
    return first;
}

TEST(FlashRecording, FiftyFramesAndASineBecomeAMovieMergedWithThePlayer)
{
    constexpr int W = 128, H = 96, kFrames = 50;
    zeltest::TempDir dir;
    zeltest::ScopedEnv resources("ZELCAPTURE_RESOURCES", dir.path());
    flashtest::writePlayerMovie(dir.file("kestrel_player.swf"), W, H);
    const std::string path = dir.file("recording.swf");

    Retained<RealTimeSWFCapture> capture(new RealTimeSWFCapture(path, W, H, 0, kBGRA, false, "", false));
    FedSound sound;
    capture->addInput(static_cast<AudioInput*>(&sound));
    capture->startCapture();

    Source source(false, W, H); // rows top first, as the screen grabber fills them
    Slot slot(W, H);
    std::vector<uint8_t> expected;
    std::vector<int16_t> sine;
    for (int f = 0; f < kFrames; ++f) {
        // A gradient, a box moving right and a block that blinks every fifth frame.
        uint8_t* p = slot.pixels();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x, p += 4) {
                bool box = x >= 2 * f && x < 2 * f + 20 && y >= 30 && y < 50;
                bool blink = (f / 5) % 2 == 1 && x >= 100 && x < 120 && y >= 70 && y < 90;
                p[0] = box ? 0x20 : uint8_t(x * 2);
                p[1] = blink ? 0xF0 : uint8_t(y * 2);
                p[2] = box ? 0xE0 : uint8_t((x + y) & 0xFF);
                p[3] = 0xFF;
            }
        expected.insert(expected.end(), slot.pixels(), slot.pixels() + size_t(W) * H * 4);
        for (int i = 0; i < 2205; ++i) {
            long k = long(f) * 2205 + i;
            sine.push_back(int16_t(std::lround(12000.0 * std::sin(2 * M_PI * 440.0 * double(k) / 22050.0))));
        }
        capture->audioEvent(&sound, sine.data() + size_t(f) * 2205, 4410, nullptr);
        capture->videoEvent(&source, slot.buffer);
    }
    capture->stoppingCapture();
    capture->stopCapture();

    const std::string frames = dir.file("expected.raw");
    zeltest::writeFile(frames, std::string(expected.begin(), expected.end()));
    SWFCheck check = zeltest::checkSWF(path, frames, W, H);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.comparedFrames, kFrames);
    EXPECT_EQ(check.matchedFrames, kFrames) << (check.mismatches.empty() ? "" : check.mismatches[0]);
    EXPECT_EQ(check.header["signature"], "FWS");
    EXPECT_EQ(check.headerInt("version"), 8);
    EXPECT_EQ(check.header["stage"], "0,2560,0,2280") << "128 x 96 and the controller band of 18";
    EXPECT_EQ(check.headerInt("frameRate"), 0x0A00);
    EXPECT_EQ(check.headerInt("frameCount"), kFrames);
    EXPECT_EQ(check.header["fileLength"], check.header["actualLength"]);
    EXPECT_EQ(std::stoll(check.header["actualLength"]), (long long)zeltest::readFile(path).size());
    EXPECT_EQ(firstRecordedID(check), 1501);
    EXPECT_EQ(check.tags[0].code, 45) << "the sound head opens the movie";
    std::set<std::string> names;
    for (auto const& v : check.variables)
        names.insert(v.first);
    EXPECT_EQ(names, (std::set<std::string>{"hxMovieFPS", "width", "height", "fps", "styleWrapper", "player",
                                            "player2"}));
    for (int f = 2; f <= kFrames; ++f)
        EXPECT_EQ(check.blocksPerFrame[size_t(f - 1)], 1) << "frame " << f;

    zeltest::SWFParse parsed = zeltest::parseSWFWithYaswfp(path);
    EXPECT_EQ(parsed.error, "");

    // ffprobe finds the sound (and takes the lossless bitmaps for a video stream).
    std::map<std::string, std::string> audio = soundStream(path);
    EXPECT_EQ(audio["codec_name"], "adpcm_swf");
    EXPECT_EQ(audio["sample_rate"], "22050");
    EXPECT_EQ(audio["channels"], "1");

    std::vector<int16_t> decoded = zeltest::decodeSWFSound(path);
    const int blocks = check.count(19);
    ASSERT_EQ(blocks, kFrames);
    ASSERT_GE(decoded.size(), size_t(blocks) * 2205);
    const size_t perBlock = decoded.size() / size_t(blocks);
    double signal = 0, noise = 0;
    for (size_t k = 0; k < size_t(blocks) * 2205; ++k) {
        double got = decoded[(k / 2205) * perBlock + k % 2205];
        signal += double(sine[k]) * sine[k];
        noise += (sine[k] - got) * (sine[k] - got);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 25.0);
}

// The real screen: a private display shows the test pattern, XTest puts the
// pointer in the area, and the recorded movie must show both, upright.
TEST(FlashRecordingOnScreen, ThreeSecondsShowTheScreenUprightWithTheCursorAtThePointer)
{
    ZEL_USE_PRIVATE_DISPLAY();
    constexpr int X = 100, Y = 80, W = 160, H = 120;
    constexpr int kPointerX = 40, kPointerY = 30; // in the area
    zeltest::DrawingClient client;
    client.fillScreen(0x000000);
    client.showPattern(X, Y, W, H);
    zeltest::movePointer(X + kPointerX, Y + kPointerY);

    zeltest::TempDir dir;
    zeltest::ScopedEnv resources("ZELCAPTURE_RESOURCES", dir.path());
    flashtest::writePlayerMovie(dir.file("kestrel_player.swf"), W, H);
    const std::string path = dir.file("screen.swf");

    // An 8 x 8 cursor: magenta, its rows darker downwards, hot spot (2, 3).
    constexpr int CW = 8, CH = 8, HX = 2, HY = 3;
    std::vector<unsigned char> image(CW * CH * 4);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            unsigned char* p = &image[size_t(y * CW + x) * 4];
            p[0] = 0xFF, p[1] = uint8_t(y * 20), p[2] = 0xFF, p[3] = 0xFF;
        }
    tagZELImageFormat cursorFormat{CW, CH, kBGRA, 4};
    auto* cursor = new CustomCursorCapture(image.data(), &cursorFormat, HX, HY);
    cursor->setMouseLocationCapture(MouseLocationCapture::create());
    tagZELImageFormat format{W, H, kBGRA, 4};
    Retained<CapturePosition> origin(new CapturePosition(X, Y));
    auto* grabber = new FullFrameCapture(&format, origin.get());

    Retained<RealTimeSWFCapture> capture(new RealTimeSWFCapture(path, W, H, 0, kBGRA, false, "", false));
    Retained<Recorder> recorder(new Recorder());
    auto* screen = new ActorScreenInputToMOVHandler(grabber, cursor, ZELRectCreate(X, Y, W, H), 10, kBGRA, 4, false);
    auto* sound = new ToneThreadInput();
    recorder->addInput(screen, static_cast<VideoCaptureHandler*>(capture.get()));
    recorder->addInput(sound, static_cast<AudioCaptureHandler*>(capture.get()));
    recorder->prepareRecording();
    recorder->startRecording();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    recorder->stopRecording();
    EXPECT_GT(sound->framesDelivered(), 44100 * 2);
    recorder->clearInputs();

    // What the area shows: the pattern, and the cursor with its hot spot on the pointer.
    std::vector<uint8_t> picture(size_t(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t rgb = zeltest::testPatternPixel(x, y);
            uint8_t* p = &picture[size_t(y * W + x) * 4];
            p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = 0xFF;
        }
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < CW; ++x) {
            uint8_t* p = &picture[size_t((kPointerY - HY + y) * W + kPointerX - HX + x) * 4];
            std::memcpy(p, &image[size_t(y * CW + x) * 4], 4);
        }
    SWFCheck probe = zeltest::checkSWF(path);
    ASSERT_EQ(probe.error, "");
    const int frames = probe.headerInt("frameCount");
    EXPECT_GE(frames, 20) << "3 s at 10 frames a second";
    EXPECT_LE(frames, 32);
    std::string expected;
    for (int i = 0; i < frames; ++i)
        expected.append(reinterpret_cast<const char*>(picture.data()), picture.size());
    const std::string raw = dir.file("expected.raw");
    zeltest::writeFile(raw, expected);
    SWFCheck check = zeltest::checkSWF(path, raw, W, H);
    ASSERT_EQ(check.error, "");
    ASSERT_EQ(int(check.frameMatched.size()), frames);
    // The cursor image reaches the frames a tick or two after the start; from
    // then on every frame is the screen as it is.
    int firstMatch = 0;
    while (firstMatch < frames && !check.frameMatched[size_t(firstMatch)])
        ++firstMatch;
    EXPECT_LE(firstMatch, 5) << (check.mismatches.empty() ? "" : check.mismatches[0]);
    for (int i = firstMatch; i < frames; ++i)
        EXPECT_TRUE(check.frameMatched[size_t(i)]) << "frame " << i + 1;
    EXPECT_GE(check.count(19), frames - 2) << "the sound input's sine is in the movie";
    EXPECT_EQ(soundStream(path)["codec_name"], "adpcm_swf");
}

} // namespace
