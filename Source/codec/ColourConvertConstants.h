// Vector constants that only the colour converters read, beside the shared
// ones of VectorConstants.h (neg128, neg128_16, alpha, zero). Built by the
// compiler, aligned for 16-byte loads, read-only: any thread, any time.
#pragma once

#include "codec/VectorConstants.h"

// Offsets added to the three forward sums before the final shift by 7.
inline constexpr ConstVector yshift = ZELCapture::codec::every16(16192);
inline constexpr ConstVector ushift = ZELCapture::codec::every16(16448);
inline constexpr ConstVector vshift = ZELCapture::codec::every16(16448);

namespace ZELCapture::codec {

// Byte-shuffle control that splits 16 three-byte pixels, loaded as three
// 16-byte parts, into their first (group 0), second or third bytes: the
// control for part `part` is applied to that part and the three results are
// or-ed; 0x80 yields a zero byte.
constexpr ConstVector splitControl(int group, int part)
{
    ConstVector control{};
    for (int k = 0; k < 16; ++k) {
        const int source = 3 * k + group; // where pixel k's byte lies in the 48
        control.bytes[k] = source / 16 == part ? static_cast<unsigned char>(source % 16) : 0x80;
    }
    return control;
}

// The reverse: for output part `part`, picks the bytes of channel vector
// `group` that land there.
constexpr ConstVector mergeControl(int group, int part)
{
    ConstVector control{};
    for (int k = 0; k < 16; ++k) {
        const int n = 16 * part + k;
        control.bytes[k] = n % 3 == group ? static_cast<unsigned char>(n / 3) : 0x80;
    }
    return control;
}

} // namespace ZELCapture::codec

inline constexpr ConstVector RM0 = ZELCapture::codec::splitControl(0, 0);
inline constexpr ConstVector RM1 = ZELCapture::codec::splitControl(0, 1);
inline constexpr ConstVector RM2 = ZELCapture::codec::splitControl(0, 2);
inline constexpr ConstVector GM0 = ZELCapture::codec::splitControl(1, 0);
inline constexpr ConstVector GM1 = ZELCapture::codec::splitControl(1, 1);
inline constexpr ConstVector GM2 = ZELCapture::codec::splitControl(1, 2);
inline constexpr ConstVector BM0 = ZELCapture::codec::splitControl(2, 0);
inline constexpr ConstVector BM1 = ZELCapture::codec::splitControl(2, 1);
inline constexpr ConstVector BM2 = ZELCapture::codec::splitControl(2, 2);
