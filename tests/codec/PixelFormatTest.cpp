#include "codec/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PixelFormat, BytesPerPixelForEveryNumber)
{
    struct Case {
        int32_t format;
        int bytes;
    };
    const Case cases[] = {{1, 4}, {2, 4}, {3, 4}, {4, 3}, {5, 3}, {6, 2}, {7, 2},
                          {0, 0}, {8, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pixelFormatBytesPerPixel(_PixelFormat(c.format)), c.bytes) << "format " << c.format;
}

TEST(PixelFormat, ToRGBReadsEachLayout)
{
    struct Case {
        int32_t format;
        unsigned char pixel[4];
        uint32_t rgb;
    };
    const Case cases[] = {
        {kPixelFormatRGBA, {0x11, 0x22, 0x33, 0x44}, 0x332211},
        {kPixelFormatRGB, {0x11, 0x22, 0x33, 0x44}, 0x332211},
        {kPixelFormatBGRA, {0x11, 0x22, 0x33, 0x44}, 0x112233},
        {kPixelFormatBGR, {0x11, 0x22, 0x33, 0x44}, 0x112233},
        {kPixelFormatARGB, {0x11, 0x22, 0x33, 0x44}, 0x443322},
        // 16-bit words are little-endian and stretched to the full range.
        {kPixelFormatRGB565, {0x1F, 0x00}, 0x0000FF},
        {kPixelFormatRGB565, {0xE0, 0x07}, 0x00FF00},
        {kPixelFormatRGB565, {0x00, 0xF8}, 0xFF0000},
        {kPixelFormatRGB565, {0xFF, 0xFF}, 0xFFFFFF},
        {kPixelFormatRGB565, {0x01, 0x00}, 8},           // 1 * 255 / 31 drops the remainder
        {kPixelFormatRGB565, {0x20, 0x00}, 4 << 8},      // 1 * 255 / 63
        {kPixelFormatBGR555, {0x00, 0x7C}, 0x0000FF},
        {kPixelFormatBGR555, {0xE0, 0x03}, 0x00FF00},
        {kPixelFormatBGR555, {0x1F, 0x00}, 0xFF0000},
        {kPixelFormatBGR555, {0xFF, 0x7F}, 0xFFFFFF},
        {kPixelFormatBGR555, {0xFF, 0xFF}, 0xFFFFFF},    // bit 15 is ignored
        {kPixelFormatBGR555, {0x00, 0x80}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toRGB(c.pixel, _PixelFormat(c.format)), c.rgb) << "format " << c.format;
}

TEST(PixelFormat, ToRGBOfNoFormatIsZeroAndReadsNothing)
{
    for (int32_t format : {0, 8, -1, 100})
        EXPECT_EQ(toRGB(nullptr, _PixelFormat(format)), 0u) << "format " << format;
}

} // namespace
