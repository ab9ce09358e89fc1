#include <gtest/gtest.h>

#include "platform/coregraphics/CGDisplay.h"
#include "platform/coregraphics/ScreenPixels.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/ReferenceGrab.h"

#include <vector>

namespace {

using platform::coregraphics::grabScreenPixels;
using platform::coregraphics::PixelOrder;
using platform::coregraphics::PixelRect;

// The screen under test: black background, the test pattern at (100, 50) and a
// pattern reaching into the bottom-right corner.
class ScreenPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        m_client.showPattern(100, 50, 300, 200);
        m_client.showPattern(1800, 1000, 120, 80);
    }
    void TearDown() override { platform::coregraphics::setSharedMemoryGrabsEnabled(true); }

    zeltest::DrawingClient m_client;
};

// Compares `ours` (rect, packed rows top first) with ffmpeg's grab of the part of
// the rectangle on the screen; everything else must be opaque black.
void expectLikeFfmpeg(std::vector<uint8_t> const& ours, PixelRect rect, PixelRect onScreen, const char* ffmpegFormat)
{
    auto reference = zeltest::ffmpegGrab(onScreen.x, onScreen.y, onScreen.width, onScreen.height, ffmpegFormat);
    ASSERT_EQ(reference.size(), size_t(onScreen.width) * size_t(onScreen.height) * 4);
    int mismatches = 0;
    for (int y = 0; y < rect.height && mismatches < 5; ++y)
        for (int x = 0; x < rect.width && mismatches < 5; ++x) {
            int gx = rect.x + x, gy = rect.y + y;
            const uint8_t* p = &ours[(size_t(y) * size_t(rect.width) + size_t(x)) * 4];
            bool inside = gx >= onScreen.x && gx < onScreen.x + onScreen.width && gy >= onScreen.y &&
                          gy < onScreen.y + onScreen.height;
            uint8_t expected[4] = {0, 0, 0, 255};
            if (inside) {
                const uint8_t* r =
                    &reference[(size_t(gy - onScreen.y) * size_t(onScreen.width) + size_t(gx - onScreen.x)) * 4];
                expected[0] = r[0];
                expected[1] = r[1];
                expected[2] = r[2];
            }
            for (int c = 0; c < 4; ++c)
                if (p[c] != expected[c]) {
                    ADD_FAILURE() << "pixel (" << gx << ", " << gy << ") byte " << c << ": " << int(p[c])
                                  << " instead of " << int(expected[c]);
                    ++mismatches;
                    break;
                }
        }
}

TEST_F(ScreenPixels, GrabsEqualFfmpegInBothOrdersOnAndPartlyOffTheScreen)
{
    struct Case {
        const char* name;
        PixelRect rect;
        PixelRect onScreen;
        bool sharedMemory;
    } cases[] = {
        {"offset area", {90, 40, 320, 220}, {90, 40, 320, 220}, true},
        {"one row", {100, 60, 300, 1}, {100, 60, 300, 1}, true},
        {"past the bottom-right corner", {1790, 990, 200, 150}, {1790, 990, 130, 90}, true},
        {"past the top-left corner", {-30, -20, 200, 100}, {0, 0, 170, 80}, true},
        {"without shared memory", {1790, 990, 200, 150}, {1790, 990, 130, 90}, false},
    };
    struct Order {
        PixelOrder order;
        const char* ffmpeg;
    } orders[] = {{PixelOrder::BGRA, "bgra"}, {PixelOrder::RGBA, "rgba"}};
    for (auto const& c : cases)
        for (auto const& o : orders) {
            SCOPED_TRACE(std::string(c.name) + " " + o.ffmpeg);
            platform::coregraphics::setSharedMemoryGrabsEnabled(c.sharedMemory);
            std::vector<uint8_t> ours(size_t(c.rect.width) * size_t(c.rect.height) * 4, 0x5a);
            ASSERT_TRUE(grabScreenPixels(c.rect, ours.data(), c.rect.width * 4, o.order));
            EXPECT_EQ(platform::coregraphics::lastGrabUsedSharedMemory(), c.sharedMemory);
            expectLikeFfmpeg(ours, c.rect, c.onScreen, o.ffmpeg);
            if (c.rect.x <= 100 && c.rect.y <= 60 && c.rect.x + c.rect.width > 100) {
                const uint8_t* p = &ours[(size_t(60 - c.rect.y) * size_t(c.rect.width) + size_t(100 - c.rect.x)) * 4];
                uint32_t rgb = o.order == PixelOrder::BGRA ? (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]
                                                            : (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                EXPECT_EQ(rgb, zeltest::testPatternPixel(0, 10)) << "the pattern is not on the grabbed screen";
            }
        }
}

TEST_F(ScreenPixels, NegativeStrideWritesBottomRowFirstAndTouchesNothingElse)
{
    PixelRect rect{100, 50, 8, 4};
    size_t rowBytes = 10 * 4; // wider rows than the grab: the spare bytes must stay
    std::vector<uint8_t> memory(rowBytes * 4, 0x5a);
    ASSERT_TRUE(grabScreenPixels(rect, memory.data() + 3 * rowBytes, -ptrdiff_t(rowBytes), PixelOrder::BGRA));
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 10; ++x) {
            const uint8_t* p = &memory[size_t(row) * rowBytes + size_t(x) * 4];
            if (x >= 8) {
                EXPECT_EQ(p[0], 0x5a) << "row " << row << " spare column " << x;
                continue;
            }
            uint32_t rgb = zeltest::testPatternPixel(x, 3 - row);
            EXPECT_EQ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0], rgb) << row << "," << x;
            EXPECT_EQ(p[3], 255);
        }
}

TEST_F(ScreenPixels, ScreenPartsNoMonitorShowsAreBlack)
{
    zeltest::setMonitors({{0, 0, 1000, 1080}, {1000, 0, 920, 700}});
    platform::coregraphics::currentDisplays(true);
    m_client.showRectangles({{900, 600, 200, 200, 0xffffff}});
    PixelRect rect{900, 600, 200, 200};
    std::vector<uint8_t> ours(size_t(rect.width) * size_t(rect.height) * 4);
    ASSERT_TRUE(grabScreenPixels(rect, ours.data(), rect.width * 4, PixelOrder::RGBA));
    auto at = [&](int gx, int gy) { return ours[(size_t(gy - rect.y) * size_t(rect.width) + size_t(gx - rect.x)) * 4]; };
    EXPECT_EQ(at(950, 750), 255) << "left monitor";
    EXPECT_EQ(at(1050, 650), 255) << "right monitor";
    EXPECT_EQ(at(1050, 750), 0) << "below the right monitor";
    EXPECT_EQ(at(1000, 700), 0) << "first pixel below the right monitor";
    EXPECT_EQ(at(1000, 699), 255) << "last row of the right monitor";
}

} // namespace
