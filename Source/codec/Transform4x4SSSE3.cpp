// Built with a target attribute per function: the library itself must still
// load and run its plain and SSE2 paths on processors without SSSE3.
#include "codec/Transform4x4.h"
#include "codec/VectorConstants.h"

#include <tmmintrin.h>

using namespace ZELCapture::codec;

#define ZEL_SSSE3 __attribute__((target("ssse3")))

namespace {

ZEL_SSSE3 inline __m128i times5(__m128i a) { return _mm_add_epi16(_mm_slli_epi16(a, 2), a); }
ZEL_SSSE3 inline __m128i times2(__m128i a) { return _mm_add_epi16(a, a); }

// Natural-order level bytes from scan-order ones.
constexpr ConstVector kReverseScan = shuffle({0, 2, 3, 9, 1, 4, 8, 10, 5, 7, 11, 14, 6, 12, 13, 15});
constexpr ConstVector kDcBias = lanes16(128, 0, 0, 0, 128, 0, 0, 0);

ZEL_SSSE3 inline __m128i signExtendLow(__m128i bytes)
{
    return _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
}

ZEL_SSSE3 inline __m128i signExtendHigh(__m128i bytes)
{
    return _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
}

// Zig-zag level bytes of a strip to horizontal-major 16-bit lanes, DC biased back.
ZEL_SSSE3 void zigToHorizontalMajor(const __m128i* src, __m128i* levels)
{
    const __m128i control = kReverseScan.load();
    const V16 bias{kDcBias.load()};
    for (int pair = 0; pair < 2; ++pair) {
        __m128i n0 = _mm_shuffle_epi8(_mm_load_si128(src + 2 * pair), control);
        __m128i n1 = _mm_shuffle_epi8(_mm_load_si128(src + 2 * pair + 1), control);
        __m128i lo0 = signExtendLow(n0), lo1 = signExtendLow(n1);   // h 0, 1
        __m128i hi0 = signExtendHigh(n0), hi1 = signExtendHigh(n1); // h 2, 3
        levels[4 * pair + 0] = (_mm_unpacklo_epi64(lo0, lo1) + bias).v;
        levels[4 * pair + 1] = _mm_unpackhi_epi64(lo0, lo1);
        levels[4 * pair + 2] = _mm_unpacklo_epi64(hi0, hi1);
        levels[4 * pair + 3] = _mm_unpackhi_epi64(hi0, hi1);
    }
}

} // namespace

ZEL_SSSE3 void dct_4x_16s_16s_SSSE3(V16* src, __m128i* dst, ZelDCT4x4Settings* settings)
{
    const __m128i rows[4] = {dct0.load(), dct1.load(), dct2.load(), dct3.load()};
    const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(settings->aLanes0));
    const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(settings->aLanes1));
    const __m128i evenThenOdd = shuff.load();
    for (int pair = 0; pair < 2; ++pair) {
        __m128i p[4]; // row y: R0 b0, R0 b1, R1 b0, R1 b1, ..., R3 b1 (horizontal pass)
        for (int y = 0; y < 4; ++y) {
            __m128i r = src[4 * pair + y].v;
            __m128i r01 = _mm_hadd_epi32(_mm_madd_epi16(r, rows[0]), _mm_madd_epi16(r, rows[1]));
            __m128i r23 = _mm_hadd_epi32(_mm_madd_epi16(r, rows[2]), _mm_madd_epi16(r, rows[3]));
            p[y] = _mm_packs_epi32(r01, r23);
        }
        __m128i ad = _mm_sub_epi16(p[0], p[3]), bc = _mm_sub_epi16(p[1], p[2]);
        __m128i t[4] = {
            _mm_add_epi16(_mm_add_epi16(p[0], p[1]), _mm_add_epi16(p[2], p[3])),
            _mm_add_epi16(times5(ad), times2(bc)),
            _mm_sub_epi16(_mm_add_epi16(p[0], p[3]), _mm_add_epi16(p[1], p[2])),
            _mm_sub_epi16(times2(ad), times5(bc)),
        };
        for (int v = 0; v < 4; ++v)
            dst[4 * pair + v] = _mm_shuffle_epi8(_mm_mulhrs_epi16(t[v], (v & 1) ? a1 : a0), evenThenOdd);
    }
}

ZEL_SSSE3 void dct_4x_8s_16s_SSSE3(__m128i* src, __m128i* dst, ZelDCT4x4Settings* settings)
{
    V16 samples[8];
    widenStrip(src, samples);
    dct_4x_16s_16s_SSSE3(samples, dst, settings);
}

ZEL_SSSE3 void dct_4x_16s_16s_spotlevel_SSSE3(V16* src, int* counts, signed char** positions,
                                              unsigned char** levels, signed char* dcs,
                                              ZelDCT4x4Settings* settings)
{
    alignas(16) __m128i out[8];
    dct_4x_16s_16s_SSSE3(src, out, settings);
    gatherSpotLevels(reinterpret_cast<const short*>(out), kVerticalMajorLanes, counts, positions,
                     levels, dcs);
}

ZEL_SSSE3 void dct_4x_8s_16s_spotlevel_SSSE3(__m128i* src, int* counts, signed char** positions,
                                             unsigned char** levels, signed char* dcs,
                                             ZelDCT4x4Settings* settings)
{
    V16 samples[8];
    widenStrip(src, samples);
    dct_4x_16s_16s_spotlevel_SSSE3(samples, counts, positions, levels, dcs, settings);
}

ZEL_SSSE3 void idct_4x_16s_16s_zig_SSSE3(V16* dst, __m128i* src, ZelDCT4x4Settings* settings)
{
    alignas(16) __m128i levels[8];
    zigToHorizontalMajor(src, levels);
    idct_4x_16s_16s_SSE2(dst, levels, settings);
}

ZEL_SSSE3 void idct_4x_16s_8s_zig_SSSE3(__m128i* dst, __m128i* src, ZelDCT4x4Settings* settings)
{
    V16 samples[8];
    idct_4x_16s_16s_zig_SSSE3(samples, src, settings);
    for (int y = 0; y < 4; ++y)
        _mm_store_si128(dst + y, _mm_packus_epi16(samples[y].v, samples[4 + y].v));
    clampPixelValues_8u_SSE2(dst);
}
