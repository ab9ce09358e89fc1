// The 4x4 integer transform family: forward transform with quantisation and
// dequantisation with inverse transform, plain, SSE2 and SSSE3. All are pure
// (arguments, the settings record and constant vectors only) and may run on
// any number of threads at once. Every vector buffer is 16-byte aligned.
#pragma once

#include "codec/ZelDCT4x4Settings.h"

#include <emmintrin.h>

// Eight signed 16-bit lanes.
struct alignas(16) V16 {
    __m128i v;
};

// Lane-wise wrapping sum of eight 16-bit lanes.
V16 operator+(__m128i const& a, V16 const& b);

// Plain. A sub-block is 4 rows of 4 samples, rows 16 bytes apart; levels in
// natural order (index h * 4 + v).
void dct_8s_32s_C(unsigned char (*src)[16], int (*dst)[4], ZelDCT4x4Settings* settings);
void idct_4x_16s_16s_C(unsigned char (*dst)[16], int (*src)[4], ZelDCT4x4Settings* settings);
// Zig-zag level bytes of a strip (64) in, the strip's samples clamped to 16..239 out.
void idct_4x_16s_8s_zig_C(__m128i* dst, __m128i* src, ZelDCT4x4Settings* settings);
// Per sub-block b of an 8-bit strip: dcs[b], counts[b] nonzero AC levels, their
// scan index - 1 in positions[b][0..] and levels in levels[b][0..];
// positions[b][-1] is set to -1.
void dct_4x_8s_16s_spotlevel_C(__m128i* src, int* counts, signed char** positions,
                               unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings);

// SSE2.
void dct_4x_16s_16s_SSE2(V16* src, __m128i* dst, ZelDCT4x4Settings* settings); // horizontal-major out
void idct_4x_16s_16s_SSE2(V16* dst, __m128i* src, ZelDCT4x4Settings* settings); // horizontal-major in
void idct_4x_16s_8s_zig_SSE2(__m128i* dst, __m128i* src, ZelDCT4x4Settings* settings);
void idct_4x_16s_16s_zig_SSE2(V16* dst, __m128i* src, ZelDCT4x4Settings* settings);
void clampPixelValues_8u_SSE2(__m128i* p);
void dct_4x_8s_16s_spotlevel_SSE2(__m128i* src, int* counts, signed char** positions,
                                  unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings);
void dct_4x_16s_16s_spotlevel_SSE2(V16* src, int* counts, signed char** positions,
                                   unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings);

// SSSE3 (only on processors that have it).
void dct_4x_16s_16s_SSSE3(V16* src, __m128i* dst, ZelDCT4x4Settings* settings); // vertical-major out
void dct_4x_8s_16s_SSSE3(__m128i* src, __m128i* dst, ZelDCT4x4Settings* settings);
void dct_4x_8s_16s_spotlevel_SSSE3(__m128i* src, int* counts, signed char** positions,
                                   unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings);
void dct_4x_16s_16s_spotlevel_SSSE3(V16* src, int* counts, signed char** positions,
                                    unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings);
void idct_4x_16s_16s_zig_SSSE3(V16* dst, __m128i* src, ZelDCT4x4Settings* settings);
void idct_4x_16s_8s_zig_SSSE3(__m128i* dst, __m128i* src, ZelDCT4x4Settings* settings);

namespace ZELCapture::codec {

// Scan index -> natural index, and natural index -> scan index.
inline constexpr int kScanToNatural[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
inline constexpr int kNaturalToScan[16] = {0, 2, 3, 9, 1, 4, 8, 10, 5, 7, 11, 14, 6, 12, 13, 15};

constexpr int coefficientClass(int natural) { return ((natural >> 2) & 1) + (natural & 1); }

struct StripLaneTable {
    // [b][scan index] -> 16-bit lane of the level in the strip's eight vectors.
    int lane[4][16];
};

constexpr StripLaneTable laneTable(bool horizontalMajor)
{
    StripLaneTable t{};
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 16; ++k) {
            int n = kScanToNatural[k], h = n >> 2, v = n & 3;
            int major = horizontalMajor ? h : v, minor = horizontalMajor ? v : h;
            t.lane[b][k] = (4 * (b >> 1) + major) * 8 + 4 * (b & 1) + minor;
        }
    return t;
}

inline constexpr StripLaneTable kHorizontalMajorLanes = laneTable(true);
inline constexpr StripLaneTable kVerticalMajorLanes = laneTable(false);

// An 8-bit strip (4 rows of 16) widened to 16-bit samples in the sample lane layout.
void widenStrip(const __m128i* src, V16* dst);

// Lists of a strip's 64 levels in a lane layout, as the spotlevel functions give them.
void gatherSpotLevels(const short* levels, StripLaneTable const& lanes, int* counts,
                      signed char** positions, unsigned char** levelBytes, signed char* dcs);

} // namespace ZELCapture::codec
