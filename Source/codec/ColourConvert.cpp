#include "codec/ColourConvert.h"

#include <cstddef>
#include <cstring>

namespace {

// The forward conversion of one pixel into element `i` of each plane. Every
// product is floored on its own before the sum; the sums stay in 0..32767, so
// the results need no clamp.
inline void encodePixel(int red, int green, int blue, YUVBlock16x8& block, int i)
{
    const int r = red - 128, g = green - 128, b = blue - 128;
    block.y[i] = static_cast<unsigned char>(((r * 8416 >> 8) + (g * 16520 >> 8) + (b * 3208 >> 8) + 16192) >> 7);
    block.u[i] = static_cast<unsigned char>(((r * -4856 >> 8) + (g * -9536 >> 8) + (b * 14392 >> 8) + 16448) >> 7);
    block.v[i] = static_cast<unsigned char>(((r * 14392 >> 8) + (g * -12052 >> 8) + (b * -2340 >> 8) + 16448) >> 7);
}

// Channel readers: byte offsets of R, G, B, or the widening of 16-bit fields
// to the middle of the 8-bit interval each field value stands for.
template <int R, int G, int B, int Size>
struct BytePixel {
    static constexpr int kSize = Size;
    static void read(const unsigned char* p, int& r, int& g, int& b) { r = p[R], g = p[G], b = p[B]; }
};

struct RGB565Pixel {
    static constexpr int kSize = 2;
    static void read(const unsigned char* p, int& r, int& g, int& b)
    {
        const int w = p[0] | p[1] << 8;
        r = (w & 0x1F) << 3 | 4;
        g = (w >> 5 & 0x3F) << 2 | 2;
        b = (w >> 11 & 0x1F) << 3 | 4;
    }
};

struct BGR555Pixel {
    static constexpr int kSize = 2;
    static void read(const unsigned char* p, int& r, int& g, int& b)
    {
        const int w = p[0] | p[1] << 8;
        r = (w >> 10 & 0x1F) << 3 | 4;
        g = (w >> 5 & 0x1F) << 3 | 4;
        b = (w & 0x1F) << 3 | 4;
    }
};

// Straight-line code: both loops have fixed bounds and are unrolled fully.
template <class Pixel>
inline void encodeBlock(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const unsigned char* p = pixels + std::ptrdiff_t(row) * rowBytes;
#pragma GCC unroll 16
        for (int col = 0; col < 16; ++col) {
            int r, g, b;
            Pixel::read(p + col * Pixel::kSize, r, g, b);
            encodePixel(r, g, b, block, row * 16 + col);
        }
    }
}

inline unsigned char clampByte(int x) { return static_cast<unsigned char>(x < 0 ? 0 : x > 255 ? 255 : x); }

// The inverse conversion of one sample triple; each product is floored on its
// own, and the added 4 rounds the final division by 8 to nearest.
inline void decodePixel(int y, int u, int v, unsigned char& red, unsigned char& green, unsigned char& blue)
{
    const int c = (y - 16) * 4769 >> 9;
    const int du = u - 128, dv = v - 128;
    red = clampByte((c + (dv * 6537 >> 9) + 4) >> 3);
    green = clampByte((c + (du * -1605 >> 9) + (dv * -3330 >> 9) + 4) >> 3);
    blue = clampByte((c + (du * 8263 >> 9) + 4) >> 3);
}

// Byte offsets of R, G, B and alpha (-1: none) within an output pixel.
template <int R, int G, int B, int A, int Size>
struct OutPixel {
    static void write(unsigned char* p, int y, int u, int v)
    {
        decodePixel(y, u, v, p[R], p[G], p[B]);
        if constexpr (A >= 0)
            p[A] = 255;
    }
    static constexpr int kSize = Size;
};

using RGBAOut = OutPixel<0, 1, 2, 3, 4>;
using ARGBOut = OutPixel<1, 2, 3, 0, 4>;
using BGRAOut = OutPixel<2, 1, 0, 3, 4>;
using RGBOut = OutPixel<0, 1, 2, -1, 3>;
using BGROut = OutPixel<2, 1, 0, -1, 3>;

template <class Pixel>
inline void decodeRow(const unsigned char* y, const unsigned char* u, const unsigned char* v, unsigned char* p)
{
#pragma GCC unroll 16
    for (int col = 0; col < 16; ++col)
        Pixel::write(p + col * Pixel::kSize, y[col], u[col], v[col]);
}

template <class Pixel>
inline void decodeVectors(__m128i y, __m128i u, __m128i v, unsigned char* pixels)
{
    alignas(16) unsigned char ys[16], us[16], vs[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
    _mm_store_si128(reinterpret_cast<__m128i*>(us), u);
    _mm_store_si128(reinterpret_cast<__m128i*>(vs), v);
    decodeRow<Pixel>(ys, us, vs, pixels);
}

// Each 16-sample row of each plane is read once, as one aligned 16-byte unit.
template <class Pixel>
inline void decodeBlock(unsigned char* pixels, int rowBytes, const YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row)
        decodeVectors<Pixel>(_mm_load_si128(reinterpret_cast<const __m128i*>(block.y + row * 16)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(block.u + row * 16)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(block.v + row * 16)),
                             pixels + std::ptrdiff_t(row) * rowBytes);
}

} // namespace

void RGBAtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encodeBlock<BytePixel<0, 1, 2, 4>>(pixels, rowBytes, block);
}

void BGRAtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encodeBlock<BytePixel<2, 1, 0, 4>>(pixels, rowBytes, block);
}

void RGBtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encodeBlock<BytePixel<0, 1, 2, 3>>(pixels, rowBytes, block);
}

void BGRtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encodeBlock<BytePixel<2, 1, 0, 3>>(pixels, rowBytes, block);
}

void RGB565toYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encodeBlock<RGB565Pixel>(pixels, rowBytes, block);
}

void BGR555toYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encodeBlock<BGR555Pixel>(pixels, rowBytes, block);
}

void YUVtoRGBA16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<RGBAOut>(pixels, rowBytes, block); }
void YUVtoARGB16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<ARGBOut>(pixels, rowBytes, block); }
void YUVtoBGRA16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<BGRAOut>(pixels, rowBytes, block); }
void YUVtoRGB16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<RGBOut>(pixels, rowBytes, block); }
void YUVtoBGR16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<BGROut>(pixels, rowBytes, block); }

void YUVtoRGBA16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decodeVectors<RGBAOut>(y, u, v, pixels); }
void YUVtoARGB16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decodeVectors<ARGBOut>(y, u, v, pixels); }
void YUVtoBGRA16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decodeVectors<BGRAOut>(y, u, v, pixels); }
void YUVtoRGB16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decodeVectors<RGBOut>(y, u, v, pixels); }
void YUVtoBGR16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decodeVectors<BGROut>(y, u, v, pixels); }

void Partial_Encode_YUV(void (*convert)(const unsigned char*, int, YUVBlock16x8&),
                        const unsigned char* pixels, int rowBytes, YUVBlock16x8& block,
                        int width, int height, int bytesPerPixel)
{
    if (width == 16 && height == 8) {
        convert(pixels, rowBytes, block);
        return;
    }
    // 16 x 8 pixels of up to 4 bytes, on a 16-byte boundary so that a vector
    // converter may take its aligned path on it. Pixels outside the filled
    // area stay zero bytes.
    alignas(16) unsigned char scratch[512];
    std::memset(scratch, 0, sizeof scratch);
    const int stride = 16 * bytesPerPixel;
    const int padColumns = -width & 3;
    const int padRows = -height & 3;
    for (int row = 0; row < height; ++row) {
        unsigned char* dst = scratch + row * stride;
        std::memcpy(dst, pixels + std::ptrdiff_t(row) * rowBytes, std::size_t(width) * bytesPerPixel);
        for (int col = width; col < width + padColumns; ++col)
            std::memcpy(dst + col * bytesPerPixel, dst + (width - 1) * bytesPerPixel, std::size_t(bytesPerPixel));
    }
    const unsigned char* lastRow = scratch + (height - 1) * stride;
    for (int row = height; row < height + padRows; ++row)
        std::memcpy(scratch + row * stride, lastRow, std::size_t(width + padColumns) * bytesPerPixel);
    convert(scratch, stride, block);
}

void Partial_Decode_YUV(void (*convert)(unsigned char*, int, YUVBlock16x8&),
                        unsigned char* pixels, int rowBytes, YUVBlock16x8& block,
                        int width, int height, int bytesPerPixel)
{
    if (width == 16 && height == 8) {
        convert(pixels, rowBytes, block);
        return;
    }
    alignas(16) unsigned char scratch[512];
    const int stride = 16 * bytesPerPixel;
    convert(scratch, stride, block);
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels + std::ptrdiff_t(row) * rowBytes, scratch + row * stride, std::size_t(width) * bytesPerPixel);
}
