#include "platform/coregraphics/CGPixelKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace platform::coregraphics {
namespace {

inline unsigned div255(unsigned x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

void sourceMap(PixelLayout const& from, PixelLayout const& to, int sourceOf[4])
{
    sourceOf[to.red] = from.red;
    sourceOf[to.green] = from.green;
    sourceOf[to.blue] = from.blue;
    sourceOf[to.alpha] = from.kind == PixelLayout::Skipped ? -1 : from.alpha;
}

bool isIdentity(int const sourceOf[4])
{
    return sourceOf[0] == 0 && sourceOf[1] == 1 && sourceOf[2] == 2 && sourceOf[3] == 3;
}

} // namespace

void permuteRow(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count)
{
    if (isIdentity(sourceOf)) {
        std::memcpy(to, from, count * 4);
        return;
    }
#if defined(__SSE2__)
    // Every frame grab of the screen passes through here: one shuffle per four
    // pixels where the processor has it.
    static bool const hasSSSE3 = __builtin_cpu_supports("ssse3");
    if (hasSSSE3)
        permuteRow_SSSE3(from, to, sourceOf, count);
    else
        permuteRow_SSE2(from, to, sourceOf, count);
#else
    permuteRow_C(from, to, sourceOf, count);
#endif
}

void permuteRow_C(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count)
{
    for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
        uint8_t pixel[4];
        for (int k = 0; k < 4; ++k)
            pixel[k] = sourceOf[k] < 0 ? 255 : from[sourceOf[k]];
        std::memcpy(to, pixel, 4);
    }
}

void permuteRow_SSE2(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count)
{
#if defined(__SSE2__)
    // Each output byte is the input word shifted so that its source byte lands
    // in place, then masked; bytes of constant 255 are or'ed in at the end.
    __m128i leftCount[4], rightCount[4], mask[4];
    bool used[4], left[4];
    uint32_t fill = 0;
    for (int k = 0; k < 4; ++k) {
        used[k] = sourceOf[k] >= 0;
        if (!used[k]) {
            fill |= 0xFFu << (8 * k);
            continue;
        }
        int d = 8 * (k - sourceOf[k]);
        left[k] = d >= 0;
        leftCount[k] = _mm_cvtsi32_si128(d >= 0 ? d : 0);
        rightCount[k] = _mm_cvtsi32_si128(d < 0 ? -d : 0);
        mask[k] = _mm_set1_epi32(int(0xFFu << (8 * k)));
    }
    __m128i const fillVector = _mm_set1_epi32(int(fill));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + i * 4));
        __m128i out = fillVector;
        for (int k = 0; k < 4; ++k) {
            if (!used[k])
                continue;
            __m128i moved = left[k] ? _mm_sll_epi32(w, leftCount[k]) : _mm_srl_epi32(w, rightCount[k]);
            out = _mm_or_si128(out, _mm_and_si128(moved, mask[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), out);
    }
    permuteRow_C(from + i * 4, to + i * 4, sourceOf, count - i);
#else
    permuteRow_C(from, to, sourceOf, count);
#endif
}

#if defined(__SSE2__)
__attribute__((target("ssse3")))
#endif
void permuteRow_SSSE3(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count)
{
#if defined(__SSE2__)
    // A control byte with its top bit set makes the shuffle write 0 there; the
    // constant 255 bytes are or'ed in afterwards.
    alignas(16) int8_t control[16];
    alignas(16) uint8_t fill[16];
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 4; ++k) {
            bool used = sourceOf[k] >= 0;
            control[4 * p + k] = used ? int8_t(4 * p + sourceOf[k]) : int8_t(-128);
            fill[4 * p + k] = used ? 0 : 255;
        }
    __m128i const shuffle = _mm_load_si128(reinterpret_cast<__m128i const*>(control));
    __m128i const fillVector = _mm_load_si128(reinterpret_cast<__m128i const*>(fill));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + i * 4));
        __m128i b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + i * 4 + 16));
        a = _mm_or_si128(_mm_shuffle_epi8(a, shuffle), fillVector);
        b = _mm_or_si128(_mm_shuffle_epi8(b, shuffle), fillVector);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4 + 16), b);
    }
    for (; i + 4 <= count; i += 4) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), _mm_or_si128(_mm_shuffle_epi8(a, shuffle), fillVector));
    }
    permuteRow_C(from + i * 4, to + i * 4, sourceOf, count - i);
#else
    permuteRow_C(from, to, sourceOf, count);
#endif
}

bool rowIsOpaque(uint8_t const* pixels, int alphaIndex, size_t count)
{
    uint32_t all = 0xFFFFFFFFu;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_set1_epi32(-1);
    for (; i + 4 <= count; i += 4)
        acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<__m128i const*>(pixels + i * 4)));
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    for (; i < count; ++i) {
        uint32_t w;
        std::memcpy(&w, pixels + i * 4, 4);
        all &= w;
    }
    return ((all >> (8 * alphaIndex)) & 0xFF) == 0xFF;
}

void convertRow(uint8_t const* from, PixelLayout const& fromLayout, uint8_t* to, PixelLayout const& toLayout,
                size_t count)
{
    int sourceOf[4];
    sourceMap(fromLayout, toLayout, sourceOf);
    bool premultiply = fromLayout.kind == PixelLayout::Straight && toLayout.kind != PixelLayout::Straight;
    if (!premultiply || rowIsOpaque(from, fromLayout.alpha, count)) {
        permuteRow(from, to, sourceOf, count);
        return;
    }
    for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
        unsigned a = from[fromLayout.alpha];
        to[toLayout.red] = uint8_t(div255(from[fromLayout.red] * a));
        to[toLayout.green] = uint8_t(div255(from[fromLayout.green] * a));
        to[toLayout.blue] = uint8_t(div255(from[fromLayout.blue] * a));
        to[toLayout.alpha] = uint8_t(a);
    }
}

void compositeRowOver(uint8_t const* from, PixelLayout const& fromLayout, uint8_t* to,
                      PixelLayout const& toLayout, size_t count)
{
    if (fromLayout.kind == PixelLayout::Skipped || rowIsOpaque(from, fromLayout.alpha, count)) {
        int sourceOf[4];
        sourceMap(fromLayout, toLayout, sourceOf);
        if (toLayout.kind == PixelLayout::Skipped || fromLayout.kind == PixelLayout::Skipped)
            sourceOf[toLayout.alpha] = -1;
        permuteRow(from, to, sourceOf, count);
        return;
    }
    bool straight = fromLayout.kind == PixelLayout::Straight;
    bool destOpaque = toLayout.kind == PixelLayout::Skipped;
    for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
        unsigned a = from[fromLayout.alpha];
        if (a == 0 && (straight || (from[fromLayout.red] | from[fromLayout.green] | from[fromLayout.blue]) == 0))
            continue;
        unsigned r = from[fromLayout.red], g = from[fromLayout.green], b = from[fromLayout.blue];
        if (straight) {
            r = div255(r * a);
            g = div255(g * a);
            b = div255(b * a);
        }
        unsigned inverse = 255 - a;
        unsigned da = destOpaque ? 255 : to[toLayout.alpha];
        to[toLayout.red] = uint8_t(std::min(255u, r + div255(to[toLayout.red] * inverse)));
        to[toLayout.green] = uint8_t(std::min(255u, g + div255(to[toLayout.green] * inverse)));
        to[toLayout.blue] = uint8_t(std::min(255u, b + div255(to[toLayout.blue] * inverse)));
        to[toLayout.alpha] = uint8_t(destOpaque ? 255 : std::min(255u, a + div255(da * inverse)));
    }
}

} // namespace platform::coregraphics
