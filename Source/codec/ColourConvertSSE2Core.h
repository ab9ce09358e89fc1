// The shared 16-bit lane arithmetic of the vector colour converters, inlined
// into the SSE2 and SSSE3 converters alike. Internal to those files.
#pragma once

#include "codec/ColourConvertConstants.h"

#include <cstdint>

#include <emmintrin.h>

namespace colour_sse2 {

inline __m128i splat(int16_t v) { return _mm_set1_epi16(v); }

// One plane's eight lanes: the three floored products, the offset, >> 7.
inline __m128i forwardLanes(__m128i r, __m128i g, __m128i b, int16_t kr, int16_t kg, int16_t kb, __m128i offset)
{
    __m128i sum = _mm_add_epi16(_mm_mulhi_epi16(r, splat(kr)), _mm_mulhi_epi16(g, splat(kg)));
    sum = _mm_add_epi16(sum, _mm_mulhi_epi16(b, splat(kb)));
    return _mm_srai_epi16(_mm_add_epi16(sum, offset), 7);
}

inline void channelsToYUV(__m128i rLo, __m128i rHi, __m128i gLo, __m128i gHi, __m128i bLo, __m128i bHi,
                          __m128i& y, __m128i& u, __m128i& v)
{
    const __m128i ys = yshift.load(), us = ushift.load(), vs = vshift.load();
    y = _mm_packus_epi16(forwardLanes(rLo, gLo, bLo, 8416, 16520, 3208, ys),
                         forwardLanes(rHi, gHi, bHi, 8416, 16520, 3208, ys));
    u = _mm_packus_epi16(forwardLanes(rLo, gLo, bLo, -4856, -9536, 14392, us),
                         forwardLanes(rHi, gHi, bHi, -4856, -9536, 14392, us));
    v = _mm_packus_epi16(forwardLanes(rLo, gLo, bLo, 14392, -12052, -2340, vs),
                         forwardLanes(rHi, gHi, bHi, 14392, -12052, -2340, vs));
}

inline __m128i inverseLanes(__m128i c, __m128i du, __m128i dv, int16_t ku, int16_t kv)
{
    __m128i sum = c;
    if (ku)
        sum = _mm_adds_epi16(sum, _mm_mulhi_epi16(du, splat(ku)));
    if (kv)
        sum = _mm_adds_epi16(sum, _mm_mulhi_epi16(dv, splat(kv)));
    return _mm_srai_epi16(_mm_adds_epi16(sum, splat(4)), 3);
}

inline void yuvToRGB(__m128i y, __m128i u, __m128i v, __m128i& r, __m128i& g, __m128i& b)
{
    const __m128i zeros = zero.load();
    const __m128i y16 = _mm_subs_epu8(y, min_epu8.load());
    const __m128i centre = neg128_16.load();
    const __m128i yLo = _mm_slli_epi16(_mm_unpacklo_epi8(y16, zeros), 7), yHi = _mm_slli_epi16(_mm_unpackhi_epi8(y16, zeros), 7);
    const __m128i uLo = _mm_slli_epi16(_mm_add_epi16(_mm_unpacklo_epi8(u, zeros), centre), 7);
    const __m128i uHi = _mm_slli_epi16(_mm_add_epi16(_mm_unpackhi_epi8(u, zeros), centre), 7);
    const __m128i vLo = _mm_slli_epi16(_mm_add_epi16(_mm_unpacklo_epi8(v, zeros), centre), 7);
    const __m128i vHi = _mm_slli_epi16(_mm_add_epi16(_mm_unpackhi_epi8(v, zeros), centre), 7);
    const __m128i cLo = _mm_mulhi_epi16(yLo, splat(4769)), cHi = _mm_mulhi_epi16(yHi, splat(4769));
    r = _mm_packus_epi16(inverseLanes(cLo, uLo, vLo, 0, 6537), inverseLanes(cHi, uHi, vHi, 0, 6537));
    g = _mm_packus_epi16(inverseLanes(cLo, uLo, vLo, -1605, -3330), inverseLanes(cHi, uHi, vHi, -1605, -3330));
    b = _mm_packus_epi16(inverseLanes(cLo, uLo, vLo, 8263, 0), inverseLanes(cHi, uHi, vHi, 8263, 0));
}

} // namespace colour_sse2
