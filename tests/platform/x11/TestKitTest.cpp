// The display test kit itself: tests of the capture code trust it.
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/ReferenceGrab.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TestKit : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_PRIVATE_DISPLAY(); }
};

TEST_F(TestKit, PrivateDisplayIsThisProcesssOwn)
{
    std::string const& display = zeltest::usePrivateDisplay();
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), display);
    EXPECT_EQ(zeltest::usePrivateDisplay(), display) << "a second call starts another server";
}

TEST_F(TestKit, PatternAndRectanglesAreWhatFfmpegSees)
{
    zeltest::DrawingClient client;
    client.fillScreen(0x000000);
    client.showPattern(100, 50, 64, 32);
    client.showRectangles({{300, 300, 10, 10, 0x123456}});
    auto pattern = zeltest::ffmpegGrab(100, 50, 64, 32, "bgra");
    ASSERT_EQ(pattern.size(), size_t(64 * 32 * 4));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t rgb = zeltest::testPatternPixel(x, y);
            const uint8_t* p = &pattern[size_t(y * 64 + x) * 4];
            ASSERT_EQ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0], rgb) << x << "," << y;
        }
    auto rect = zeltest::ffmpegGrab(299, 300, 2, 1, "rgba");
    ASSERT_EQ(rect.size(), 8u);
    EXPECT_EQ(rect[0] | rect[1] | rect[2], 0) << "left of the rectangle is the black screen";
    EXPECT_EQ(rect[4], 0x12);
    EXPECT_EQ(rect[5], 0x34);
    EXPECT_EQ(rect[6], 0x56);
}

TEST_F(TestKit, PointerGoesWhereItIsMoved)
{
    int const positions[][2] = {{0, 0}, {1919, 1079}, {640, 480}};
    for (auto const& p : positions) {
        zeltest::movePointer(p[0], p[1]);
        int x = -1, y = -1;
        zeltest::pointerPosition(&x, &y);
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
    }
}

} // namespace
