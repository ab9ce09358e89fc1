// The 16-byte constant vectors the SIMD transforms, plane coder and colour
// converters read. Built by the compiler (constant initialisation), so they
// hold their values before any static constructor runs; read-only afterwards.
#pragma once

#include <emmintrin.h>

#include <cstdint>

struct alignas(16) ConstVector {
    unsigned char bytes[16];

    __m128i load() const { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); }
};

namespace ZELCapture::codec {

constexpr ConstVector everyByte(unsigned char v)
{
    ConstVector c{};
    for (auto& b : c.bytes)
        b = v;
    return c;
}

constexpr ConstVector lanes16(int l0, int l1, int l2, int l3, int l4, int l5, int l6, int l7)
{
    const int lanes[8] = {l0, l1, l2, l3, l4, l5, l6, l7};
    ConstVector c{};
    for (int i = 0; i < 8; ++i) {
        auto v = static_cast<uint16_t>(lanes[i]);
        c.bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
        c.bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    return c;
}

constexpr ConstVector every16(int v) { return lanes16(v, v, v, v, v, v, v, v); }

// Shuffle control from a list of source bytes; 128 picks zero.
constexpr ConstVector shuffle(const int (&src)[16])
{
    ConstVector c{};
    for (int i = 0; i < 16; ++i)
        c.bytes[i] = static_cast<unsigned char>(src[i]);
    return c;
}

} // namespace ZELCapture::codec

// Clamp bounds of decoded samples (16..239) and the inverse transform's rounding.
inline constexpr ConstVector min_epu8 = ZELCapture::codec::everyByte(16);
inline constexpr ConstVector max_epu8 = ZELCapture::codec::everyByte(239);
inline constexpr ConstVector half = ZELCapture::codec::every16(32);
inline constexpr ConstVector zero = ZELCapture::codec::everyByte(0);

// Forward transform rows, each as four 16-bit lanes twice, and the even-then-odd lane shuffle.
inline constexpr ConstVector dct0 = ZELCapture::codec::lanes16(1, 1, 1, 1, 1, 1, 1, 1);
inline constexpr ConstVector dct1 = ZELCapture::codec::lanes16(5, 2, -2, -5, 5, 2, -2, -5);
inline constexpr ConstVector dct2 = ZELCapture::codec::lanes16(1, -1, -1, 1, 1, -1, -1, 1);
inline constexpr ConstVector dct3 = ZELCapture::codec::lanes16(2, -5, 5, -2, 2, -5, 5, -2);
inline constexpr ConstVector shuff =
    ZELCapture::codec::shuffle({0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15});

// Colour converters (their shuffle controls and Y/U/V offsets live with them).
inline constexpr ConstVector neg128 = ZELCapture::codec::everyByte(0x80);
inline constexpr ConstVector neg128_16 = ZELCapture::codec::every16(-128);
inline constexpr ConstVector alpha = ZELCapture::codec::everyByte(255);
