// SSE2 colour converters. The arithmetic rests on exact 16-bit lanes: a
// centred channel times 256 fits a lane, and the high half of its product with
// a coefficient (PMULHW) is the product floored by 8 bits; every sum stays in
// 0..32767. Decoding shifts the centred samples left by 7 so that the same
// multiply-high floors by 9 bits.
#include "codec/ColourConvertConstants.h"
#include "codec/ColourConvertSIMD.h"
#include "codec/ColourConvertSSE2Core.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace colour_sse2;

inline void storeRow(YUVBlock16x8& block, int row, __m128i y, __m128i u, __m128i v)
{
    _mm_store_si128(reinterpret_cast<__m128i*>(block.y + row * 16), y);
    _mm_store_si128(reinterpret_cast<__m128i*>(block.u + row * 16), u);
    _mm_store_si128(reinterpret_cast<__m128i*>(block.v + row * 16), v);
}

// Channel lanes of byte 0, 1 or 2 of the 32-bit pixels of two vectors (eight
// pixels). The bytes were flipped by 0x80 beforehand, so each is the signed
// centred channel; the shifts move it into the high byte of a 16-bit lane.
template <int Byte>
inline __m128i byteLanes(__m128i p0, __m128i p1)
{
    if constexpr (Byte == 0) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p0, 24), 16), _mm_srai_epi32(_mm_slli_epi32(p1, 24), 16));
    } else {
        constexpr int left = Byte == 1 ? 16 : 8;
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(p0, left), 16),
                                              _mm_srai_epi32(_mm_slli_epi32(p1, left), 16));
        return _mm_and_si128(words, splat(int16_t(0xFF00)));
    }
}

// 16 four-byte pixels (bytes 0-2 significant) to a row of samples; R and B
// name the byte offsets of red and blue.
template <int R, int B>
inline void pixels32ToYUV(const __m128i px[4], __m128i& y, __m128i& u, __m128i& v)
{
    const __m128i flip = neg128.load();
    const __m128i p0 = _mm_xor_si128(px[0], flip), p1 = _mm_xor_si128(px[1], flip);
    const __m128i p2 = _mm_xor_si128(px[2], flip), p3 = _mm_xor_si128(px[3], flip);
    channelsToYUV(byteLanes<R>(p0, p1), byteLanes<R>(p2, p3), byteLanes<1>(p0, p1), byteLanes<1>(p2, p3),
                  byteLanes<B>(p0, p1), byteLanes<B>(p2, p3), y, u, v);
}

template <int R, int B, bool Aligned>
inline void encode32(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m128i* p = reinterpret_cast<const __m128i*>(pixels + std::ptrdiff_t(row) * rowBytes);
        __m128i px[4];
        for (int i = 0; i < 4; ++i)
            px[i] = Aligned ? _mm_load_si128(p + i) : _mm_loadu_si128(p + i);
        __m128i y, u, v;
        pixels32ToYUV<R, B>(px, y, u, v);
        storeRow(block, row, y, u, v);
    }
}

template <int R, int B>
inline void encode32Block(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    if (((reinterpret_cast<uintptr_t>(pixels) | uintptr_t(unsigned(rowBytes))) & 15) == 0)
        encode32<R, B, true>(pixels, rowBytes, block);
    else
        encode32<R, B, false>(pixels, rowBytes, block);
}

// Spreads the first 12 bytes of x (four three-byte pixels) over four 32-bit
// lanes: lane k takes x shifted up by k bytes, which puts byte 3k at 4k.
inline __m128i spread24(__m128i x)
{
    const __m128i lane0 = _mm_setr_epi32(-1, 0, 0, 0), lane1 = _mm_setr_epi32(0, -1, 0, 0);
    const __m128i lane2 = _mm_setr_epi32(0, 0, -1, 0), lane3 = _mm_setr_epi32(0, 0, 0, -1);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(x, lane0), _mm_and_si128(_mm_slli_si128(x, 1), lane1)),
                        _mm_or_si128(_mm_and_si128(_mm_slli_si128(x, 2), lane2), _mm_and_si128(_mm_slli_si128(x, 3), lane3)));
}

inline void memory24To32(const unsigned char* pixels, __m128i out[4])
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32));
    out[0] = spread24(a);
    out[1] = spread24(_mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4)));
    out[2] = spread24(_mm_or_si128(_mm_srli_si128(b, 8), _mm_slli_si128(c, 8)));
    out[3] = spread24(_mm_srli_si128(c, 4));
}

template <int R, int B>
inline void pixels24ToYUV(const unsigned char* pixels, __m128i& y, __m128i& u, __m128i& v)
{
    __m128i px[4];
    memory24To32(pixels, px);
    pixels32ToYUV<R, B>(px, y, u, v);
}

template <int R, int B>
inline void encode24Block(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        __m128i y, u, v;
        pixels24ToYUV<R, B>(pixels + std::ptrdiff_t(row) * rowBytes, y, u, v);
        storeRow(block, row, y, u, v);
    }
}

// Two-byte pixels: each field f of `bits` bits becomes the lane
// ((f * 2^(8-bits) + 2^(7-bits)) - 128) * 256, formed as f moved to the top of
// the lane plus a constant (16-bit wrap-around is exact here).
inline __m128i field5(__m128i topAligned) { return _mm_add_epi16(topAligned, splat(-31744)); }
inline __m128i field6(__m128i topAligned) { return _mm_add_epi16(topAligned, splat(-32256)); }

template <bool RGB565>
inline void encode16Block(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m128i* p = reinterpret_cast<const __m128i*>(pixels + std::ptrdiff_t(row) * rowBytes);
        __m128i r[2], g[2], b[2];
        for (int i = 0; i < 2; ++i) {
            const __m128i w = _mm_loadu_si128(p + i);
            if constexpr (RGB565) {
                r[i] = field5(_mm_slli_epi16(_mm_and_si128(w, splat(0x001F)), 11));
                g[i] = field6(_mm_slli_epi16(_mm_and_si128(w, splat(0x07E0)), 5));
                b[i] = field5(_mm_and_si128(w, splat(int16_t(0xF800))));
            } else {
                r[i] = field5(_mm_slli_epi16(_mm_and_si128(w, splat(0x7C00)), 1));
                g[i] = field5(_mm_slli_epi16(_mm_and_si128(w, splat(0x03E0)), 6));
                b[i] = field5(_mm_slli_epi16(w, 11));
            }
        }
        __m128i y, u, v;
        channelsToYUV(r[0], r[1], g[0], g[1], b[0], b[1], y, u, v);
        storeRow(block, row, y, u, v);
    }
}

// Interleaves four byte vectors (in pixel byte order) into 16 four-byte pixels.
inline void interleave4(__m128i c0, __m128i c1, __m128i c2, __m128i c3, __m128i out[4])
{
    const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
    const __m128i lo23 = _mm_unpacklo_epi8(c2, c3), hi23 = _mm_unpackhi_epi8(c2, c3);
    out[0] = _mm_unpacklo_epi16(lo01, lo23);
    out[1] = _mm_unpackhi_epi16(lo01, lo23);
    out[2] = _mm_unpacklo_epi16(hi01, hi23);
    out[3] = _mm_unpackhi_epi16(hi01, hi23);
}

// Output layouts: which channel (0 R, 1 G, 2 B, 3 alpha) sits at each byte.
enum class Layout { RGBA, ARGB, BGRA, RGB, BGR };

template <Layout L>
inline void orderChannels(__m128i r, __m128i g, __m128i b, __m128i& c0, __m128i& c1, __m128i& c2, __m128i& c3)
{
    const __m128i opaque = alpha.load();
    if constexpr (L == Layout::RGBA || L == Layout::RGB)
        c0 = r, c1 = g, c2 = b, c3 = opaque;
    else if constexpr (L == Layout::BGRA || L == Layout::BGR)
        c0 = b, c1 = g, c2 = r, c3 = opaque;
    else
        c0 = opaque, c1 = r, c2 = g, c3 = b;
}

inline uint32_t lane32(__m128i x, int k)
{
    switch (k) {
    case 0: return uint32_t(_mm_cvtsi128_si32(x));
    case 1: return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
    case 2: return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x, 8)));
    default: return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x, 12)));
    }
}

inline void store32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Writes 16 pixels of layout L at `out` (no alignment assumed). The
// three-byte layouts store pixel by pixel with 4-byte stores that the next
// pixel partly overwrites; the last store ends at the row's last byte.
template <Layout L>
inline void writePixels(__m128i r, __m128i g, __m128i b, unsigned char* out)
{
    __m128i c0, c1, c2, c3, px[4];
    orderChannels<L>(r, g, b, c0, c1, c2, c3);
    interleave4(c0, c1, c2, c3, px);
    if constexpr (L == Layout::RGB || L == Layout::BGR) {
        for (int k = 0; k < 15; ++k)
            store32(out + 3 * k, lane32(px[k / 4], k % 4));
        store32(out + 44, lane32(px[3], 3) << 8 | (lane32(px[3], 2) >> 16 & 0xFF));
    } else {
        for (int i = 0; i < 4; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), px[i]);
    }
}

template <Layout L>
inline void decodeBlock(unsigned char* pixels, int rowBytes, const YUVBlock16x8& block)
{
#pragma GCC unroll 8
    for (int row = 0; row < 8; ++row) {
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(block.y + row * 16));
        const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(block.u + row * 16));
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block.v + row * 16));
        __m128i r, g, b;
        yuvToRGB(y, u, v, r, g, b);
        writePixels<L>(r, g, b, pixels + std::ptrdiff_t(row) * rowBytes);
    }
}

template <Layout L>
inline void decode16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels)
{
    __m128i r, g, b;
    yuvToRGB(y, u, v, r, g, b);
    writePixels<L>(r, g, b, pixels);
}

} // namespace

void RGBAtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { encode32Block<0, 2>(pixels, rowBytes, block); }
void BGRAtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { encode32Block<2, 0>(pixels, rowBytes, block); }
void RGBtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { encode24Block<0, 2>(pixels, rowBytes, block); }
void BGRtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { encode24Block<2, 0>(pixels, rowBytes, block); }
void RGB565toYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { encode16Block<true>(pixels, rowBytes, block); }
void BGR555toYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { encode16Block<false>(pixels, rowBytes, block); }

void YUVtoRGBA16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<Layout::RGBA>(pixels, rowBytes, block); }
void YUVtoARGB16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<Layout::ARGB>(pixels, rowBytes, block); }
void YUVtoBGRA16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<Layout::BGRA>(pixels, rowBytes, block); }
void YUVtoRGB16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<Layout::RGB>(pixels, rowBytes, block); }
void YUVtoBGR16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block) { decodeBlock<Layout::BGR>(pixels, rowBytes, block); }

void RR_GG_BB_to_Y_U_V_SSE2(__m128i rLo, __m128i rHi, __m128i gLo, __m128i gHi, __m128i bLo, __m128i bHi,
                            unsigned char* y, unsigned char* u, unsigned char* v)
{
    __m128i ys, us, vs;
    channelsToYUV(rLo, rHi, gLo, gHi, bLo, bHi, ys, us, vs);
    _mm_store_si128(reinterpret_cast<__m128i*>(y), ys);
    _mm_store_si128(reinterpret_cast<__m128i*>(u), us);
    _mm_store_si128(reinterpret_cast<__m128i*>(v), vs);
}

void Y_U_V_to_R_G_B_SSE2(__m128i y, __m128i u, __m128i v, __m128i& r, __m128i& g, __m128i& b) { yuvToRGB(y, u, v, r, g, b); }

void Memory_24_to_Register_32_SSE2(const unsigned char* pixels, __m128i out[4]) { memory24To32(pixels, out); }

void RGBtoYUV16Pixels_SSE2(const unsigned char* pixels, __m128i& y, __m128i& u, __m128i& v) { pixels24ToYUV<0, 2>(pixels, y, u, v); }
void BGRtoYUV16Pixels_SSE2(const unsigned char* pixels, __m128i& y, __m128i& u, __m128i& v) { pixels24ToYUV<2, 0>(pixels, y, u, v); }

void YUVtoRGBA16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decode16Pixels<Layout::RGBA>(y, u, v, pixels); }
void YUVtoARGB16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decode16Pixels<Layout::ARGB>(y, u, v, pixels); }
void YUVtoBGRA16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decode16Pixels<Layout::BGRA>(y, u, v, pixels); }
void YUVtoRGB16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decode16Pixels<Layout::RGB>(y, u, v, pixels); }
void YUVtoBGR16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels) { decode16Pixels<Layout::BGR>(y, u, v, pixels); }
