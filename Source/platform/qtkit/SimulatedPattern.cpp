#include "platform/qtkit/SimulatedPattern.h"

#include <cstring>

namespace platform::qtkit {

namespace {

constexpr int kBits = 16;

// The four bytes of an opaque grey pixel in memory order; grey has the same
// value in every colour channel, so only alpha's position matters.
void greyPixel(uint8_t level, OSType pixelFormat, uint8_t out[4])
{
    bool alphaFirst = pixelFormat == kCVPixelFormatType_32ARGB || pixelFormat == 0x41424752; // 'ABGR'
    out[0] = out[1] = out[2] = out[3] = level;
    out[alphaFirst ? 0 : 3] = 255;
}

} // namespace

void drawSequencePattern(uint64_t sequence, void* base, size_t width, size_t height, size_t rowBytes,
                         OSType pixelFormat)
{
    uint8_t white[4], black[4], grey[4];
    greyPixel(255, pixelFormat, white);
    greyPixel(0, pixelFormat, black);
    greyPixel(128, pixelFormat, grey);
    uint32_t bits = uint32_t(sequence & 0xFFFF);
    size_t barsEnd = height * 3 / 4;
    for (size_t y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(base) + y * rowBytes;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* pixel = grey;
            if (y < barsEnd) {
                int column = int(x * kBits / width);
                pixel = (bits >> (kBits - 1 - column)) & 1 ? white : black;
            }
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
}

bool readSequencePattern(const uint8_t* grey, size_t width, size_t height, size_t rowBytes, uint32_t* sequence)
{
    if (width < kBits || height < 8)
        return false;
    auto average = [&](size_t x0, size_t x1, size_t y0, size_t y1) {
        uint64_t sum = 0, count = 0;
        for (size_t y = y0; y < y1; ++y)
            for (size_t x = x0; x < x1; ++x) {
                sum += grey[y * rowBytes + x];
                ++count;
            }
        return count ? double(sum) / double(count) : 0.0;
    };
    // The middle of each area, away from edges that scaling and compression blur.
    double marker = average(width / 4, width * 3 / 4, height * 13 / 16, height * 15 / 16);
    if (marker < 96 || marker > 160)
        return false;
    uint32_t value = 0;
    for (int column = 0; column < kBits; ++column) {
        size_t x0 = size_t(column) * width / kBits, x1 = size_t(column + 1) * width / kBits;
        size_t margin = (x1 - x0) / 4;
        double level = average(x0 + margin, x1 - margin > x0 + margin ? x1 - margin : x1, height / 8, height * 5 / 8);
        if (level > 160)
            value |= 1u << (kBits - 1 - column);
        else if (level >= 96)
            return false; // neither black nor white: not a pattern frame
    }
    *sequence = value;
    return true;
}

} // namespace platform::qtkit
