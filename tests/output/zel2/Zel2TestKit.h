// Helpers for the zel2 route tests: pictures in memory order, the cursor
// blended the way a reader of the stream expects it, and a running decoder
// built on the codec's own decoder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/VeskH263.h"
#include "core/foundation/ImageFormat.h"

namespace zel2test {

// A packed 4-byte-pixel picture, rows in memory order.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), bytes(size_t(w) * size_t(h) * 4, 0) {}
    unsigned char* at(int x, int y) { return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const unsigned char* at(int x, int y) const
    {
        return bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};

struct Area {
    int x, y, width, height;
};

// Screen-like content: flat areas, bars and text-like strokes, with the
// alpha byte (at `alphaAt`) opaque.
inline void paintScene(Picture& p, unsigned seed, int alphaAt)
{
    std::mt19937 rng(seed);
    const unsigned char base[3] = {uint8_t(rng() % 200 + 30), uint8_t(rng() % 200 + 30), uint8_t(rng() % 200 + 30)};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned char* px = p.at(x, y);
            int c = 0;
            for (int i = 0; i < 4; ++i)
                px[i] = i == alphaAt ? 255 : uint8_t(base[c++] + ((x / 7 + y / 5) % 3) * 9);
        }
}

// Paints a window-like block of new content into `area`.
inline void paintWindow(Picture& p, Area area, unsigned seed, int alphaAt)
{
    std::mt19937 rng(seed);
    const int fill = int(rng() % 180) + 40;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const bool title = y < area.y + 3;
            const bool ink = !title && (x + 2 * y) % 5 == 0;
            unsigned char* px = p.at(x, y);
            for (int i = 0; i < 4; ++i)
                px[i] = i == alphaAt ? 255 : uint8_t(title ? 40 + 50 * i : ink ? 20 : fill + 10 * i);
        }
}

// R, G, B, A bytes of a cursor image (what the cursor sources deliver,
// labelled 32) blended over `picture` of `pixelFormat` ('BGRA' or 'RGBA')
// with its first pixel at (x, y), clipped to the picture.
inline void blendCursor(Picture& picture, uint32_t pixelFormat, std::vector<unsigned char> const& rgba, int width,
                        int height, int x, int y)
{
    const bool bgra = pixelFormat == kZELPixelFormatBGRA;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const int px = x + column, py = y + row;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
                continue;
            const unsigned char* s = &rgba[(size_t(row) * size_t(width) + size_t(column)) * 4];
            unsigned char* d = picture.at(px, py);
            const double a = s[3];
            const int order[3] = {bgra ? 2 : 0, 1, bgra ? 0 : 2}; // where R, G, B go
            for (int c = 0; c < 3; ++c)
                d[order[c]] = uint8_t((s[c] * a + d[order[c]] * (255.0 - a)) / 255.0);
            d[3] = 255;
        }
}

// PSNR of the colour bytes of `area` (the whole picture by default).
inline double psnr(Picture const& a, Picture const& b, Area area = {0, 0, 0, 0})
{
    if (area.width == 0)
        area = Area{0, 0, a.width, a.height};
    double se = 0;
    long n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            for (int c = 0; c < 3; ++c, ++n) { // the colour bytes: alpha is the fourth in both layouts
                const double d = double(a.at(x, y)[c]) - double(b.at(x, y)[c]);
                se += d * d;
            }
    return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

inline _PixelFormat codecFormat(uint32_t pixelFormat)
{
    return pixelFormat == kZELPixelFormatBGRA ? kPixelFormatBGRA : kPixelFormatRGBA;
}

// The picture a reader of the stream holds: each frame decoded onto the last.
class RunningDecoder {
public:
    RunningDecoder(int width, int height, uint32_t pixelFormat, bool flipped)
        : m_picture(width, height), m_flipped(flipped), m_codec(2, 8, false)
    {
        m_codec.init(width, height, flipped ? -4 * width : 4 * width, codecFormat(pixelFormat));
    }
    // 0 when the frame decoded.
    int decode(const unsigned char* frame, size_t size)
    {
        std::vector<unsigned char> copy(frame, frame + size);
        unsigned char* first = m_flipped ? m_picture.at(0, m_picture.height - 1) : m_picture.bytes.data();
        return m_codec.decompressFrame(copy.data(), copy.size(), first, m_picture.bytes.size());
    }
    Picture const& picture() const { return m_picture; }

private:
    Picture m_picture;
    bool m_flipped;
    VeskH263 m_codec;
};

} // namespace zel2test
