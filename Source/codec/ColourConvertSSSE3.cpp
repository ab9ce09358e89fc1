// SSSE3 converters of the three-byte formats: byte shuffles (PSHUFB) gather
// the channels of 16 packed pixels at once and scatter them back. Built with
// a target attribute rather than for the whole library, so the library still
// runs on processors without SSSE3; callers choose these only where
// has_ssse3() answers 1.
#include "codec/ColourConvertConstants.h"
#include "codec/ColourConvertSIMD.h"
#include "codec/ColourConvertSSE2Core.h"

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#define ZEL_SSSE3 __attribute__((target("ssse3")))

namespace {

inline constexpr ConstVector mergeControls[3][3] = {
    {ZELCapture::codec::mergeControl(0, 0), ZELCapture::codec::mergeControl(0, 1), ZELCapture::codec::mergeControl(0, 2)},
    {ZELCapture::codec::mergeControl(1, 0), ZELCapture::codec::mergeControl(1, 1), ZELCapture::codec::mergeControl(1, 2)},
    {ZELCapture::codec::mergeControl(2, 0), ZELCapture::codec::mergeControl(2, 1), ZELCapture::codec::mergeControl(2, 2)},
};

ZEL_SSSE3 inline __m128i gather(__m128i a, __m128i b, __m128i c, const ConstVector& m0, const ConstVector& m1,
                                const ConstVector& m2)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m0.load()), _mm_shuffle_epi8(b, m1.load())),
                        _mm_shuffle_epi8(c, m2.load()));
}

// 16 channel bytes to two vectors of lanes (byte - 128) * 256: the flipped
// byte becomes the high byte of a lane whose low byte is zero.
ZEL_SSSE3 inline void centredLanes(__m128i bytes, __m128i& lo, __m128i& hi)
{
    const __m128i flipped = _mm_xor_si128(bytes, neg128.load());
    lo = _mm_unpacklo_epi8(zero.load(), flipped);
    hi = _mm_unpackhi_epi8(zero.load(), flipped);
}

ZEL_SSSE3 inline void splitColours(__m128i a, __m128i b, __m128i c, __m128i out[6])
{
    centredLanes(gather(a, b, c, RM0, RM1, RM2), out[0], out[1]);
    centredLanes(gather(a, b, c, GM0, GM1, GM2), out[2], out[3]);
    centredLanes(gather(a, b, c, BM0, BM1, BM2), out[4], out[5]);
}

// Red is the first byte of a pixel when RedFirst, else the third.
template <bool RedFirst, bool Aligned>
ZEL_SSSE3 inline void encode24(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m128i* p = reinterpret_cast<const __m128i*>(pixels + std::ptrdiff_t(row) * rowBytes);
        const __m128i a = Aligned ? _mm_load_si128(p) : _mm_loadu_si128(p);
        const __m128i b = Aligned ? _mm_load_si128(p + 1) : _mm_loadu_si128(p + 1);
        const __m128i c = Aligned ? _mm_load_si128(p + 2) : _mm_loadu_si128(p + 2);
        __m128i ch[6];
        splitColours(a, b, c, ch);
        constexpr int r = RedFirst ? 0 : 4, bl = RedFirst ? 4 : 0;
        __m128i y, u, v;
        colour_sse2::channelsToYUV(ch[r], ch[r + 1], ch[2], ch[3], ch[bl], ch[bl + 1], y, u, v);
        _mm_store_si128(reinterpret_cast<__m128i*>(block.y + row * 16), y);
        _mm_store_si128(reinterpret_cast<__m128i*>(block.u + row * 16), u);
        _mm_store_si128(reinterpret_cast<__m128i*>(block.v + row * 16), v);
    }
}

template <bool RedFirst>
ZEL_SSSE3 inline void encode24Block(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    if (((reinterpret_cast<uintptr_t>(pixels) | uintptr_t(unsigned(rowBytes))) & 15) == 0)
        encode24<RedFirst, true>(pixels, rowBytes, block);
    else
        encode24<RedFirst, false>(pixels, rowBytes, block);
}

template <bool RedFirst>
ZEL_SSSE3 inline void decode24Block(unsigned char* pixels, int rowBytes, const YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(block.y + row * 16));
        const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(block.u + row * 16));
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block.v + row * 16));
        __m128i r, g, b;
        colour_sse2::yuvToRGB(y, u, v, r, g, b);
        const __m128i first = RedFirst ? r : b, third = RedFirst ? b : r;
        __m128i* out = reinterpret_cast<__m128i*>(pixels + std::ptrdiff_t(row) * rowBytes);
        for (int part = 0; part < 3; ++part)
            _mm_storeu_si128(out + part, gather(first, g, third, mergeControls[0][part], mergeControls[1][part],
                                                mergeControls[2][part]));
    }
}

} // namespace

ZEL_SSSE3 void SplitColors_24_SSSE3(__m128i part0, __m128i part1, __m128i part2, __m128i out[6])
{
    splitColours(part0, part1, part2, out);
}

ZEL_SSSE3 void RGBtoYUV16x8_SSSE3(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encode24Block<true>(pixels, rowBytes, block);
}

ZEL_SSSE3 void BGRtoYUV16x8_SSSE3(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    encode24Block<false>(pixels, rowBytes, block);
}

ZEL_SSSE3 void YUVtoRGB16x8_SSSE3(unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    decode24Block<true>(pixels, rowBytes, block);
}

ZEL_SSSE3 void YUVtoBGR16x8_SSSE3(unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    decode24Block<false>(pixels, rowBytes, block);
}
