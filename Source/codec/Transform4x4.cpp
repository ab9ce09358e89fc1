#include "codec/Transform4x4.h"

#include "codec/VectorConstants.h"

#include <algorithm>

using namespace ZELCapture::codec;

namespace {

constexpr int kForward[4][4] = {{1, 1, 1, 1}, {5, 2, -2, -5}, {1, -1, -1, 1}, {2, -5, 5, -2}};
constexpr int kInverse[4][4] = {{5, 5, 5, 5}, {5, 2, -2, -5}, {5, -5, -5, 5}, {2, -5, 5, -2}};

// Dequantised coefficients d[h][v] from natural-order levels.
void dequantise(const int* levels, const ZelDCT4x4Settings* s, int (*d)[4])
{
    for (int n = 0; n < 16; ++n)
        d[n >> 2][n & 3] = (levels[n] * 128 * s->dq[coefficientClass(n)] + 65536) >> 17;
}

// S[y][x] = sum over h, v of Gv[y] Gh[x] d(h, v); out[y][x] = (S + 32) >> 6.
void inverseRows(int (*d)[4], int (*out)[4])
{
    int e[4][4]; // e[h][y] = sum over v of Gv[y] d(h, v)
    for (int h = 0; h < 4; ++h)
        for (int y = 0; y < 4; ++y) {
            int sum = 0;
            for (int v = 0; v < 4; ++v)
                sum += kInverse[v][y] * d[h][v];
            e[h][y] = sum;
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int sum = 0;
            for (int h = 0; h < 4; ++h)
                sum += kInverse[h][x] * e[h][y];
            out[y][x] = (sum + 32) >> 6;
        }
}

void levelsFromZig(const signed char* zig, int* levels)
{
    for (int k = 0; k < 16; ++k)
        levels[kScanToNatural[k]] = zig[k];
    levels[0] += 128;
}

} // namespace

V16 operator+(__m128i const& a, V16 const& b) { return V16{_mm_add_epi16(a, b.v)}; }

void dct_8s_32s_C(unsigned char (*src)[16], int (*dst)[4], ZelDCT4x4Settings* settings)
{
    int c[4][4]; // c[v][x]: vertical pass over the rows y
    for (int v = 0; v < 4; ++v)
        for (int x = 0; x < 4; ++x) {
            int sum = 0;
            for (int y = 0; y < 4; ++y)
                sum += kForward[v][y] * src[y][x];
            c[v][x] = sum;
        }
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 4; ++v) {
            int t = 0;
            for (int x = 0; x < 4; ++x)
                t += kForward[h][x] * c[v][x];
            dst[h][v] = (t * settings->q[coefficientClass(h * 4 + v)] + 65536) >> 17;
        }
}

void idct_4x_16s_16s_C(unsigned char (*dst)[16], int (*src)[4], ZelDCT4x4Settings* settings)
{
    int d[4][4], out[4][4];
    dequantise(&src[0][0], settings, d);
    inverseRows(d, out);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            dst[y][x] = static_cast<unsigned char>(out[y][x]);
}

void idct_4x_16s_8s_zig_C(__m128i* dst, __m128i* src, ZelDCT4x4Settings* settings)
{
    auto* zig = reinterpret_cast<const signed char*>(src);
    auto* strip = reinterpret_cast<unsigned char*>(dst);
    for (int b = 0; b < 4; ++b) {
        int levels[16], d[4][4], out[4][4];
        levelsFromZig(zig + 16 * b, levels);
        dequantise(levels, settings, d);
        inverseRows(d, out);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                strip[y * 16 + 4 * b + x] = static_cast<unsigned char>(std::clamp(out[y][x], 16, 239));
    }
}

void dct_4x_8s_16s_spotlevel_C(__m128i* src, int* counts, signed char** positions,
                               unsigned char** levels, signed char* dcs, ZelDCT4x4Settings* settings)
{
    auto* strip = reinterpret_cast<unsigned char(*)[16]>(src);
    for (int b = 0; b < 4; ++b) {
        int natural[4][4];
        dct_8s_32s_C(reinterpret_cast<unsigned char(*)[16]>(&strip[0][4 * b]), natural, settings);
        const int* n = &natural[0][0];
        dcs[b] = static_cast<signed char>(n[0] & 0xFF);
        positions[b][-1] = -1;
        int count = 0;
        for (int k = 1; k < 16; ++k) {
            int level = n[kScanToNatural[k]];
            if (level) {
                positions[b][count] = static_cast<signed char>(k - 1);
                levels[b][count] = static_cast<unsigned char>(level & 0xFF);
                ++count;
            }
        }
        counts[b] = count;
    }
}

namespace ZELCapture::codec {

void widenStrip(const __m128i* src, V16* dst)
{
    const __m128i z = zero.load();
    for (int y = 0; y < 4; ++y) {
        __m128i row = _mm_load_si128(src + y);
        dst[y].v = _mm_unpacklo_epi8(row, z);
        dst[4 + y].v = _mm_unpackhi_epi8(row, z);
    }
}

void gatherSpotLevels(const short* levels, StripLaneTable const& lanes, int* counts,
                      signed char** positions, unsigned char** levelBytes, signed char* dcs)
{
    for (int b = 0; b < 4; ++b) {
        dcs[b] = static_cast<signed char>(levels[lanes.lane[b][0]] & 0xFF);
        positions[b][-1] = -1;
        int count = 0;
        for (int k = 1; k < 16; ++k) {
            int level = levels[lanes.lane[b][k]];
            if (level) {
                positions[b][count] = static_cast<signed char>(k - 1);
                levelBytes[b][count] = static_cast<unsigned char>(level & 0xFF);
                ++count;
            }
        }
        counts[b] = count;
    }
}

} // namespace ZELCapture::codec
