// Red stays red: the grabber is built with the record's pixel format and the
// route is told that same format, so a pattern of pure colours and of mixed
// channels comes back from the movie as it was on the screen, on every route
// and in every byte order the grabber fills.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ZELCapture/CaptureState.h"
#include "platform/carbon/CarbonEvents.h"
#include "setup/SetupTestKit.h"
#include "support/DrawingClient.h"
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

// Records about a second through the builder and answers the last frame of
// the movie as rgb24.
std::string recordLastFrame(RecorderBuilder::CaptureOptions const& o)
{
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    recorder->prepareRecording();
    recorder->startRecording();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until)
        RunCurrentEventLoop(0.05);
    recorder->stopRecording();
    EXPECT_EQ(recorder->state(), Stopped);
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", o.outputFile, "-vf",
                           "reverse", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    return r.output;
}

struct ColourCase {
    const char* name;
    int outputFormat;
    unsigned long pixelFormat;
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

    const std::string frame = recordLastFrame(o);
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 3);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&frame[(size_t(y) * kWidth + x) * 3]);
            const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (got != expectedPixel(x, y) && wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06x, not %06x", x, y, got, expectedPixel(x, y));
                first = text;
            }
        }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteColours,
                         testing::Values(ColourCase{"QuickTimeBGRA", 0, setuptest::fourCC("BGRA")},
                                         ColourCase{"QuickTimeRGBA", 0, setuptest::fourCC("RGBA")}),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
