#include "codec/Transform4x4.h"
#include "codec/VectorConstants.h"

using namespace ZELCapture::codec;

namespace {

inline __m128i times5(__m128i a) { return _mm_add_epi16(_mm_slli_epi16(a, 2), a); }
inline __m128i times2(__m128i a) { return _mm_add_epi16(a, a); }

inline __m128i lanes(const uint16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// The forward rows F0..F3 applied across four vectors.
inline void forwardRows(__m128i a, __m128i b, __m128i c, __m128i d, __m128i* out)
{
    __m128i ad = _mm_sub_epi16(a, d), bc = _mm_sub_epi16(b, c);
    out[0] = _mm_add_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, d));
    out[1] = _mm_add_epi16(times5(ad), times2(bc));
    out[2] = _mm_sub_epi16(_mm_add_epi16(a, d), _mm_add_epi16(b, c));
    out[3] = _mm_sub_epi16(times2(ad), times5(bc));
}

// The inverse rows G0..G3 applied across four vectors (columns x of the result).
inline void inverseRows(__m128i a, __m128i b, __m128i c, __m128i d, __m128i* out)
{
    __m128i a5 = times5(a), c5 = times5(c);
    out[0] = _mm_add_epi16(_mm_add_epi16(a5, times5(b)), _mm_add_epi16(c5, times2(d)));
    out[1] = _mm_sub_epi16(_mm_add_epi16(a5, times2(b)), _mm_add_epi16(c5, times5(d)));
    out[2] = _mm_add_epi16(_mm_sub_epi16(a5, times2(b)), _mm_sub_epi16(times5(d), c5));
    out[3] = _mm_sub_epi16(_mm_add_epi16(a5, c5), _mm_add_epi16(times5(b), times2(d)));
}

// Transposes each half (lanes 0-3 and 4-7) of four vectors as a 4x4 matrix.
inline void transposeHalves(const __m128i* in, __m128i* out)
{
    __m128i t0 = _mm_unpacklo_epi16(in[0], in[1]), t1 = _mm_unpacklo_epi16(in[2], in[3]);
    __m128i t2 = _mm_unpackhi_epi16(in[0], in[1]), t3 = _mm_unpackhi_epi16(in[2], in[3]);
    __m128i u0 = _mm_unpacklo_epi32(t0, t1), u1 = _mm_unpackhi_epi32(t0, t1);
    __m128i u2 = _mm_unpacklo_epi32(t2, t3), u3 = _mm_unpackhi_epi32(t2, t3);
    out[0] = _mm_unpacklo_epi64(u0, u2);
    out[1] = _mm_unpackhi_epi64(u0, u2);
    out[2] = _mm_unpacklo_epi64(u1, u3);
    out[3] = _mm_unpackhi_epi64(u1, u3);
}

// Gathers zig-zag level bytes into horizontal-major 16-bit lanes, DC level biased back.
void zigToHorizontalMajor(const __m128i* src, __m128i* levels)
{
    alignas(16) short lanesOut[64];
    auto* zig = reinterpret_cast<const signed char*>(src);
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 16; ++k)
            lanesOut[kHorizontalMajorLanes.lane[b][k]] = zig[16 * b + k];
    lanesOut[kHorizontalMajorLanes.lane[0][0]] += 128;
    lanesOut[kHorizontalMajorLanes.lane[1][0]] += 128;
    lanesOut[kHorizontalMajorLanes.lane[2][0]] += 128;
    lanesOut[kHorizontalMajorLanes.lane[3][0]] += 128;
    for (int i = 0; i < 8; ++i)
        levels[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesOut) + i);
}

} // namespace

void dct_4x_16s_16s_SSE2(V16* src, __m128i* dst, ZelDCT4x4Settings* settings)
{
    const __m128i q0 = lanes(settings->qLanes0), q1 = lanes(settings->qLanes1);
    const V16 one{_mm_set1_epi16(1)};
    for (int pair = 0; pair < 2; ++pair) {
        const V16* s = src + 4 * pair;
        __m128i vertical[4], columns[4], t[4];
        forwardRows(s[0].v, s[1].v, s[2].v, s[3].v, vertical); // vector v, lanes (b, x)
        transposeHalves(vertical, columns);                      // vector x, lanes (b, v)
        forwardRows(columns[0], columns[1], columns[2], columns[3], t); // vector h, lanes (b, v)
        for (int h = 0; h < 4; ++h) {
            __m128i scaled = _mm_mulhi_epi16(t[h], (h & 1) ? q1 : q0);
            dst[4 * pair + h] = _mm_srai_epi16((scaled + one).v, 1);
        }
    }
}

void idct_4x_16s_16s_SSE2(V16* dst, __m128i* src, ZelDCT4x4Settings* settings)
{
    const __m128i dq0 = lanes(settings->dqLanes0), dq1 = lanes(settings->dqLanes1);
    const V16 one{_mm_set1_epi16(1)};
    const V16 rounding{half.load()};
    for (int pair = 0; pair < 2; ++pair) {
        __m128i d[4], w[4], z[4], s[4];
        for (int h = 0; h < 4; ++h) {
            __m128i level = _mm_slli_epi16(_mm_load_si128(src + 4 * pair + h), 7);
            d[h] = _mm_srai_epi16((_mm_mulhi_epi16(level, (h & 1) ? dq1 : dq0) + one).v, 1);
        }
        inverseRows(d[0], d[1], d[2], d[3], w); // vector x, lanes (b, v)
        transposeHalves(w, z);                 // vector v, lanes (b, x)
        inverseRows(z[0], z[1], z[2], z[3], s); // vector y, lanes (b, x)
        for (int y = 0; y < 4; ++y)
            dst[4 * pair + y].v = _mm_srai_epi16((s[y] + rounding).v, 6);
    }
}

void clampPixelValues_8u_SSE2(__m128i* p)
{
    const __m128i lo = min_epu8.load(), hi = max_epu8.load();
    for (int i = 0; i < 4; ++i)
        p[i] = _mm_max_epu8(_mm_min_epu8(_mm_load_si128(p + i), hi), lo);
}

void idct_4x_16s_16s_zig_SSE2(V16* dst, __m128i* src, ZelDCT4x4Settings* settings)
{
    alignas(16) __m128i levels[8];
    zigToHorizontalMajor(src, levels);
    idct_4x_16s_16s_SSE2(dst, levels, settings);
}

void idct_4x_16s_8s_zig_SSE2(__m128i* dst, __m128i* src, ZelDCT4x4Settings* settings)
{
    V16 samples[8];
    idct_4x_16s_16s_zig_SSE2(samples, src, settings);
    const __m128i lo = min_epu8.load(), hi = max_epu8.load();
    for (int y = 0; y < 4; ++y) {
        __m128i row = _mm_packus_epi16(samples[y].v, samples[4 + y].v);
        _mm_store_si128(dst + y, _mm_max_epu8(_mm_min_epu8(row, hi), lo));
    }
}

void dct_4x_16s_16s_spotlevel_SSE2(V16* src, int* counts, signed char** positions,
                                   unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings)
{
    alignas(16) __m128i out[8];
    dct_4x_16s_16s_SSE2(src, out, settings);
    gatherSpotLevels(reinterpret_cast<const short*>(out), kHorizontalMajorLanes, counts, positions,
                     levels, dcs);
}

void dct_4x_8s_16s_spotlevel_SSE2(__m128i* src, int* counts, signed char** positions,
                                  unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings)
{
    V16 samples[8];
    widenStrip(src, samples);
    dct_4x_16s_16s_spotlevel_SSE2(samples, counts, positions, levels, dcs, settings);
}
