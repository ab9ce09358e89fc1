#include <gtest/gtest.h>

#include "platform/coregraphics/CGDisplay.h"
#include "platform/coregraphics/ScreenMemory.h"
#include "platform/coregraphics/ScreenPixels.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/ReferenceGrab.h"

#include <cstring>
#include <vector>

namespace {

using namespace platform::coregraphics;

// The screen: black, the test pattern at (100, 50); the framework's connection open.
class ScreenMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        m_client.showPattern(100, 50, 300, 200);
        CGMainDisplayID(); // opens the connection the memory is shared over
    }
    void TearDown() override { setSharedMemoryGrabsEnabled(true); }

    zeltest::DrawingClient m_client;
};

// Screen memory for a frame, freed with the scope.
struct SharedFrame {
    SharedFrame(int w, int h) : width(w), height(h)
    {
        data = static_cast<uint8_t*>(allocateScreenMemory(size_t(w) * size_t(h) * 4));
    }
    ~SharedFrame()
    {
        if (data) {
            EXPECT_TRUE(freeScreenMemory(data));
        }
    }
    uint8_t* pixel(int x, int y) const { return data + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    int width, height;
    uint8_t* data;
};

// Both channel orders, whole frames and rectangles at their place, against what
// ffmpeg's own grab sees; pixels outside the rectangle stay as they were.
TEST_F(ScreenMemory, GrabsLandInTheFrameAtTheirPlaceInItsChannelOrder)
{
    struct Case {
        const char* name;
        PixelOrder order;
        const char* ffmpeg;
        PixelRect rect;
        int x, y;
    } cases[] = {
        {"whole frame BGRA", PixelOrder::BGRA, "bgra", {90, 40, 320, 220}, 0, 0},
        {"whole frame RGBA", PixelOrder::RGBA, "rgba", {90, 40, 320, 220}, 0, 0},
        {"inner rectangle BGRA", PixelOrder::BGRA, "bgra", {150, 80, 60, 30}, 25, 100},
        {"whole rows RGBA", PixelOrder::RGBA, "rgba", {90, 120, 320, 40}, 0, 70},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFrame frame(320, 220);
        ASSERT_NE(frame.data, nullptr) << "the server shares memory";
        std::memset(frame.data, 0x5a, size_t(frame.width) * size_t(frame.height) * 4);
        ASSERT_TRUE(grabScreenIntoFrame(c.rect, frame.data, frame.width, frame.height, c.x, c.y, c.order));
        auto reference = zeltest::ffmpegGrab(c.rect.x, c.rect.y, c.rect.width, c.rect.height, c.ffmpeg);
        int bad = 0;
        for (int y = 0; y < frame.height && bad < 5; ++y)
            for (int x = 0; x < frame.width && bad < 5; ++x) {
                const uint8_t* p = frame.pixel(x, y);
                uint8_t expected[4] = {0x5a, 0x5a, 0x5a, 0x5a};
                int rx = x - c.x, ry = y - c.y;
                if (rx >= 0 && ry >= 0 && rx < c.rect.width && ry < c.rect.height) {
                    std::memcpy(expected, &reference[(size_t(ry) * size_t(c.rect.width) + size_t(rx)) * 4], 3);
                    expected[3] = 255;
                }
                if (std::memcmp(p, expected, 4) != 0) {
                    ADD_FAILURE() << "frame pixel (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1])
                                  << " " << int(p[2]) << " " << int(p[3]);
                    ++bad;
                }
            }
    }
}

TEST_F(ScreenMemory, WhatCannotBeGrabbedStraightIsRefusedAndLeftAlone)
{
    SharedFrame frame(64, 48);
    ASSERT_NE(frame.data, nullptr);
    std::vector<uint8_t> plain(64 * 48 * 4, 0x5a);
    std::memset(frame.data, 0x5a, plain.size());
    struct Case {
        const char* name;
        uint8_t* memory;
        PixelRect rect;
        int x, y;
    } cases[] = {
        {"plain memory", plain.data(), {0, 0, 64, 48}, 0, 0},
        {"partly off the screen", frame.data, {1900, 10, 64, 48}, 0, 0},
        {"wider than the frame", frame.data, {0, 0, 65, 48}, 0, 0},
        {"past the frame's bottom", frame.data, {0, 0, 64, 10}, 0, 40},
        {"an empty rectangle", frame.data, {0, 0, 0, 10}, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(grabScreenIntoFrame(c.rect, c.memory, 64, 48, c.x, c.y, PixelOrder::BGRA));
        EXPECT_EQ(std::memcmp(frame.data, plain.data(), plain.size()), 0) << "the frame is untouched";
    }
    EXPECT_FALSE(freeScreenMemory(plain.data())) << "not ours to free";
    EXPECT_FALSE(freeScreenMemory(nullptr));

    setSharedMemoryGrabsEnabled(false);
    EXPECT_EQ(allocateScreenMemory(4096), nullptr) << "shared memory switched off";
    EXPECT_FALSE(grabScreenIntoFrame({0, 0, 64, 48}, frame.data, 64, 48, 0, 0, PixelOrder::BGRA));
}

// Frames come and go during a process: each takes its own segment and server
// objects, and gives them back.
TEST_F(ScreenMemory, FramesAllocatedAgainAfterFreeingStillGrab)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SharedFrame frame(200, 100);
        ASSERT_NE(frame.data, nullptr);
        EXPECT_EQ(frame.pixel(150, 50)[0], 0) << "zeroed";
        ASSERT_TRUE(grabScreenIntoFrame({100, 50, 200, 100}, frame.data, 200, 100, 0, 0, PixelOrder::BGRA));
        uint32_t rgb = zeltest::testPatternPixel(10, 20);
        const uint8_t* p = frame.pixel(10, 20);
        EXPECT_EQ(p[0], rgb & 0xff);
        EXPECT_EQ(p[1], (rgb >> 8) & 0xff);
        EXPECT_EQ(p[2], (rgb >> 16) & 0xff);
        EXPECT_EQ(p[3], 255);
    }
}

} // namespace
