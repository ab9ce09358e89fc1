#include "codec/BlockEquality.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

inline uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t load16(const unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Differences of the Bytes bytes at a and b, or-ed step by step: 16-byte
// vectors, then 8 bytes (two 32-bit words) per step with one branch each, then
// a 4-, 2- and 1-byte tail. Fully unrolled because Bytes is a constant.
template <int Bytes>
inline bool rowEqual(const unsigned char* a, const unsigned char* b)
{
    int i = 0;
    if constexpr (Bytes >= 16) {
        // Rows of 16 bytes or more: 16-byte differences or-ed, one branch per row.
        __m128i d = _mm_setzero_si128();
        for (; i + 16 <= Bytes; i += 16)
            d = _mm_or_si128(d, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) != 0xFFFF)
            return false;
    }
    for (; i + 8 <= Bytes; i += 8) {
        uint32_t d = (load32(a + i) - load32(b + i)) | (load32(a + i + 4) - load32(b + i + 4));
        if (d)
            return false;
    }
    uint32_t d = 0;
    if constexpr (Bytes % 8 >= 4) {
        d |= load32(a + i) - load32(b + i);
        i += 4;
    }
    if constexpr (Bytes % 4 >= 2) {
        d |= static_cast<uint16_t>(load16(a + i) - load16(b + i));
        i += 2;
    }
    if constexpr (Bytes % 2 == 1)
        d |= static_cast<unsigned char>(a[i] - b[i]);
    return d == 0;
}

template <int Bytes>
int blockEqual(const unsigned char* a, int aRowBytes, const unsigned char* b, int bRowBytes, int height)
{
    for (int row = 0; row < height; ++row) {
        if (!rowEqual<Bytes>(a, b))
            return 0;
        a += aRowBytes;
        b += bRowBytes;
    }
    return 1;
}

using BlockComparer = int (*)(const unsigned char*, int, const unsigned char*, int, int);

template <int BytesPerPixel, int... Widths>
constexpr auto comparersFor(std::integer_sequence<int, Widths...>)
{
    struct Table {
        BlockComparer byWidth[17];
    } t{{nullptr, &blockEqual<(Widths + 1) * BytesPerPixel>...}};
    return t;
}

// Indexed by the width (1..16).
constexpr auto s_comparers32 = comparersFor<4>(std::make_integer_sequence<int, 16>{});
constexpr auto s_comparers24 = comparersFor<3>(std::make_integer_sequence<int, 16>{});
constexpr auto s_comparers16 = comparersFor<2>(std::make_integer_sequence<int, 16>{});

inline int dispatch(BlockComparer const* table, const unsigned char* a, int aRowBytes,
                    const unsigned char* b, int bRowBytes, int width, int height)
{
    if (static_cast<unsigned>(width) - 1u >= 16u || height <= 0)
        return 1;
    return table[width](a, aRowBytes, b, bRowBytes, height);
}

} // namespace

extern "C" {

int zel_block_equal_16x8_32bpp_partial(const unsigned char* a, int aRowBytes,
                                       const unsigned char* b, int bRowBytes, int width, int height)
{
    return dispatch(s_comparers32.byWidth, a, aRowBytes, b, bRowBytes, width, height);
}

int zel_block_equal_16x8_24bpp_partial(const unsigned char* a, int aRowBytes,
                                       const unsigned char* b, int bRowBytes, int width, int height)
{
    return dispatch(s_comparers24.byWidth, a, aRowBytes, b, bRowBytes, width, height);
}

int zel_block_equal_16x8_16bpp_partial(const unsigned char* a, int aRowBytes,
                                       const unsigned char* b, int bRowBytes, int width, int height)
{
    return dispatch(s_comparers16.byWidth, a, aRowBytes, b, bRowBytes, width, height);
}

int compare_3_bytes(const unsigned char* a, const unsigned char* b) { return rowEqual<3>(a, b); }
int compare_9_bytes(const unsigned char* a, const unsigned char* b) { return rowEqual<9>(a, b); }
int compare_12_bytes(const unsigned char* a, const unsigned char* b) { return rowEqual<12>(a, b); }
int compare_16_bytes(const unsigned char* a, const unsigned char* b) { return rowEqual<16>(a, b); }
int compare_21_bytes(const unsigned char* a, const unsigned char* b) { return rowEqual<21>(a, b); }
int compare_45_bytes(const unsigned char* a, const unsigned char* b) { return rowEqual<45>(a, b); }

} // extern "C"
