#include <gtest/gtest.h>

#include "platform/coregraphics/CGDisplayImage.h"
#include "platform/coregraphics/ScreenPixels.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"

#include <vector>

namespace {

// Draws the image into a 'BGRA' context of its own size and answers the bytes.
std::vector<uint8_t> pixelsOf(CGImageRef image)
{
    size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    std::vector<uint8_t> memory(w * h * 4, 0x5a);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(memory.data(), w, h, 8, w * 4, space,
                                                 CGBitmapInfo(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
    return memory;
}

uint32_t rgbAt(std::vector<uint8_t> const& bgra, size_t width, size_t x, size_t y)
{
    const uint8_t* p = &bgra[(y * width + x) * 4];
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

class DisplayImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        m_client.showPattern(100, 50, 300, 200);
    }
    void TearDown() override { platform::coregraphics::setSharedMemoryGrabsEnabled(true); }
    zeltest::DrawingClient m_client;
};

// An image read straight from shared memory must not change when the screen does.
TEST_F(DisplayImages, ImagesKeepThePixelsOfTheirMomentWithOrWithoutSharedMemory)
{
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "XGetImage");
        platform::coregraphics::setSharedMemoryGrabsEnabled(shared);
        CGImageRef before = CGDisplayCreateImageForRect(CGMainDisplayID(), CGRectMake(100, 50, 40, 30));
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(CGImageGetWidth(before), 40u);
        EXPECT_EQ(CGImageGetHeight(before), 30u);
        m_client.showRectangles({{100, 50, 40, 30, 0x00ff00}});
        CGImageRef after = CGWindowListCreateImage(CGRectMake(100, 50, 40, 30), kCGWindowListOptionAll,
                                                   kCGNullWindowID, kCGWindowImageDefault);
        ASSERT_NE(after, nullptr);
        auto old = pixelsOf(before), now = pixelsOf(after);
        for (size_t y = 0; y < 30; ++y)
            for (size_t x = 0; x < 40; ++x) {
                ASSERT_EQ(rgbAt(old, 40, x, y), zeltest::testPatternPixel(int(x), int(y))) << x << "," << y;
                ASSERT_EQ(rgbAt(now, 40, x, y), 0x00ff00u) << x << "," << y;
                ASSERT_EQ(old[(y * 40 + x) * 4 + 3], 255);
            }
        CGImageRelease(after);
        CGImageRelease(before);
        m_client.clear();
        m_client.showPattern(100, 50, 300, 200);
    }
}

TEST_F(DisplayImages, ManyHeldImagesStayApart)
{
    std::vector<CGImageRef> images;
    for (uint32_t i = 0; i < 8; ++i) {
        m_client.showRectangles({{0, 0, 10, 10, 0x010101u * (i + 1)}});
        images.push_back(CGDisplayCreateImageForRect(CGMainDisplayID(), CGRectMake(0, 0, 10, 10)));
        ASSERT_NE(images.back(), nullptr);
    }
    for (uint32_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(rgbAt(pixelsOf(images[i]), 10, 5, 5), 0x010101u * (i + 1)) << "image " << i;
        CGImageRelease(images[i]);
    }
}

TEST_F(DisplayImages, RectanglesAreRoundedOutwardAndBadRequestsGiveNoImage)
{
    CGImageRef image = CGDisplayCreateImageForRect(CGMainDisplayID(), CGRectMake(100.5f, 50.25f, 10.f, 10.f));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 11u);
    EXPECT_EQ(CGImageGetHeight(image), 11u);
    EXPECT_EQ(rgbAt(pixelsOf(image), 11, 0, 0), zeltest::testPatternPixel(0, 0));
    CGImageRelease(image);
    EXPECT_EQ(CGDisplayCreateImageForRect(CGMainDisplayID() + 999, CGRectMake(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(CGDisplayCreateImageForRect(CGMainDisplayID(), CGRectMake(0, 0, 0, 10)), nullptr);
    EXPECT_EQ(CGWindowListCreateImage(CGRectMake(0, 0, 10, 10), kCGWindowListOptionAll, 42, kCGWindowImageDefault),
              nullptr)
        << "single-window images are not offered";
}

} // namespace
