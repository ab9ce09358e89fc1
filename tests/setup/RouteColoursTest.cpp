// Red stays red: the grabber is built with the record's pixel format and the
// route is told that same format, so a pattern of pure colours and of mixed
// channels comes back from the movie as it was on the screen, on every route
// and in every byte order the grabber fills.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ZELCapture/CaptureState.h"
#include "output/zel2/Zel2TestKit.h"
#include "platform/carbon/CarbonEvents.h"
#include "setup/SetupTestKit.h"
#include "support/DrawingClient.h"
#include "support/MovieProbe.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"
#include "support/TestSupport.h"

namespace {

using namespace ZELCapture;

constexpr int kAreaX = 40, kAreaY = 30, kWidth = 192, kHeight = 96;

// The area: red, green and blue bars over the top half, the test pattern below.
void showColours(zeltest::DrawingClient& client)
{
    client.fillScreen(0x000000);
    client.showRectangles({{kAreaX, kAreaY, 64, 48, 0xff0000},
                           {kAreaX + 64, kAreaY, 64, 48, 0x00ff00},
                           {kAreaX + 128, kAreaY, 64, 48, 0x0000ff}});
    client.showPattern(kAreaX, kAreaY + 48, kWidth, 48);
}

uint32_t expectedPixel(int x, int y)
{
    if (y < 48)
        return x < 64 ? 0xff0000 : x < 128 ? 0x00ff00 : 0x0000ff;
    return zeltest::testPatternPixel(x, y - 48);
}

// rgb24 of a picture of 4-byte BGRA pixels.
std::string rgbOfBGRA(const unsigned char* bgra, size_t pixels)
{
    std::string rgb(pixels * 3, '\0');
    for (size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = char(bgra[4 * i + 2]);
        rgb[3 * i + 1] = char(bgra[4 * i + 1]);
        rgb[3 * i + 2] = char(bgra[4 * i]);
    }
    return rgb;
}

// The last picture of the movie as rgb24, read the way a reader of the
// route's stream reads it: ffmpeg for image-compressed frames, the
// independent KARV decoder for KARV samples, the codec's own decoder for zel2.
std::string lastPicture(std::string const& movie, int outputFormat, zeltest::TempDir const& dir)
{
    if (outputFormat == 0) {
        auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", movie, "-vf", "reverse",
                               "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
        return r.output;
    }
    auto packets = zeltest::probePackets(movie, true);
    EXPECT_FALSE(packets.empty());
    if (outputFormat == 2) {
        std::string samples;
        for (auto const& packet : packets) {
            const uint32_t length = uint32_t(packet.data.size());
            samples.append(reinterpret_cast<const char*>(&length), sizeof length);
            samples += packet.data;
        }
        zeltest::writeFile(dir.file("samples.bin"), samples);
        auto r = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/karv_decode.py", "--width",
                               std::to_string(kWidth), "--height", std::to_string(kHeight), "--samples",
                               dir.file("samples.bin"), "--dump-final", dir.file("final.bgra")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string bgra = zeltest::readFile(dir.file("final.bgra"));
        return bgra.size() == size_t(kWidth) * kHeight * 4
                   ? rgbOfBGRA(reinterpret_cast<const unsigned char*>(bgra.data()), size_t(kWidth) * kHeight)
                   : std::string();
    }
    zel2test::RunningDecoder decoder(kWidth, kHeight, kZELPixelFormatBGRA, false);
    for (auto const& packet : packets)
        EXPECT_EQ(decoder.decode(reinterpret_cast<const unsigned char*>(packet.data.data()), packet.data.size()), 0);
    return rgbOfBGRA(decoder.picture().bytes.data(), size_t(kWidth) * kHeight);
}

// Records about a second through the builder and answers the last picture of
// the movie as rgb24.
std::string recordLastPicture(RecorderBuilder::CaptureOptions const& o, zeltest::TempDir const& dir)
{
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    recorder->prepareRecording();
    recorder->startRecording();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until)
        RunCurrentEventLoop(0.05);
    recorder->stopRecording();
    EXPECT_EQ(recorder->state(), Stopped);
    return lastPicture(o.outputFile, o.outputFormat, dir);
}

struct ColourCase {
    const char* name;
    int outputFormat;
    unsigned long pixelFormat;
    int tolerance; // per channel: the zel2 codec is lossy, a swap of red and blue is not
};

class RouteColours : public testing::TestWithParam<ColourCase> {};

TEST_P(RouteColours, APatternOfPureAndMixedColoursKeepsItsColours)
{
    ZEL_USE_PRIVATE_DISPLAY();
    ColourCase const& c = GetParam();
    zeltest::DrawingClient client;
    showColours(client);
    zeltest::TempDir dir;
    RecorderBuilder::CaptureOptions o = setuptest::screenRecord(dir.path());
    o.outputFormat = c.outputFormat;
    o.pixelFormat = c.pixelFormat;
    o.x = kAreaX;
    o.y = kAreaY;
    o.width = kWidth;
    o.height = kHeight;
    o.codecType = setuptest::fourCC("png ");

    const std::string frame = recordLastPicture(o, dir);
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 3);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&frame[(size_t(y) * kWidth + x) * 3]);
            const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            const uint32_t want = expectedPixel(x, y);
            bool close = true;
            for (int shift : {16, 8, 0})
                close = close && std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) <= c.tolerance;
            if (!close && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x, not %06x", x, y, got, expectedPixel(x, y));
                first = text;
            }
        }
    // The lossy codec may miss a few pixels of the pattern by more; swapped
    // channels miss every bar pixel.
    EXPECT_LE(wrong, c.tolerance ? kWidth * kHeight / 100 : 0) << wrong << " wrong pixels, the first " << first;
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteColours,
                         testing::Values(ColourCase{"QuickTimeBGRA", 0, setuptest::fourCC("BGRA"), 0},
                                         ColourCase{"QuickTimeRGBA", 0, setuptest::fourCC("RGBA"), 0},
                                         ColourCase{"KARVBGRA", 2, setuptest::fourCC("BGRA"), 0},
                                         ColourCase{"Zel2BGRA", 3, setuptest::fourCC("BGRA"), 48},
                                         ColourCase{"Zel2RGBA", 3, setuptest::fourCC("RGBA"), 48}),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
