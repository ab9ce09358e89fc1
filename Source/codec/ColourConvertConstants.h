// Vector constants of the colour converters, built at compile time (no load-
// time code runs for them) and aligned for 16-byte loads. Read-only: any
// thread may read them at any time.
#pragma once

#include <array>
#include <cstdint>

#include <emmintrin.h>

struct alignas(16) ColourVector16 {
    int16_t lanes[8];
};

struct alignas(16) ColourVector8 {
    uint8_t bytes[16];
};

constexpr ColourVector16 colourSplat16(int16_t value) { return {{value, value, value, value, value, value, value, value}}; }

// Offsets added to the three forward sums before the final shift by 7.
inline constexpr ColourVector16 yshift = colourSplat16(16192);
inline constexpr ColourVector16 ushift = colourSplat16(16448);
inline constexpr ColourVector16 vshift = colourSplat16(16448);

inline __m128i colourLoad(const ColourVector16& v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v.lanes)); }
inline __m128i colourLoad(const ColourVector8& v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v.bytes)); }

// Byte-shuffle controls that split 16 three-byte pixels, loaded as three
// 16-byte parts, into 16 first, second and third bytes: control [group][part]
// applied to part `part`, the three results or-ed; 0x80 yields a zero byte.
constexpr ColourVector8 colourSplitControl(int group, int part)
{
    ColourVector8 control{};
    for (int k = 0; k < 16; ++k) {
        const int source = 3 * k + group; // byte of pixel k's channel in the 48 bytes
        control.bytes[k] = source / 16 == part ? uint8_t(source % 16) : uint8_t(0x80);
    }
    return control;
}

// The reverse: control [group][part] picks, for output part `part`, the bytes
// of channel vector `group` that land there.
constexpr ColourVector8 colourMergeControl(int group, int part)
{
    ColourVector8 control{};
    for (int k = 0; k < 16; ++k) {
        const int n = 16 * part + k;
        control.bytes[k] = n % 3 == group ? uint8_t(n / 3) : uint8_t(0x80);
    }
    return control;
}

inline constexpr ColourVector8 RM0 = colourSplitControl(0, 0), RM1 = colourSplitControl(0, 1), RM2 = colourSplitControl(0, 2);
inline constexpr ColourVector8 GM0 = colourSplitControl(1, 0), GM1 = colourSplitControl(1, 1), GM2 = colourSplitControl(1, 2);
inline constexpr ColourVector8 BM0 = colourSplitControl(2, 0), BM1 = colourSplitControl(2, 1), BM2 = colourSplitControl(2, 2);
