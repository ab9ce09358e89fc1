// The plane block coder: one 16x8 plane of 128 samples (16-byte aligned) to
// bits and back, in transform, raw or flat mode. Stateless: the positions of
// the bit stream are all that passes from one call to the next. The settings
// record's Q (2..14) also picks the code tables.
#pragma once

#include "codec/BitStream.h"
#include "codec/ZelDCT4x4Settings.h"

#include <emmintrin.h>

#include <cstddef>

// Append the coded plane at the writer's position. The writer may pass up to
// kPlaneScratchBits beyond the plane's start before settling on at most 1026.
void h261_compress_16x8_block_C(__m128i* plane, ZelDCT4x4Settings* settings, BitStreamWriter& stream);
void h261_compress_16x8_block_SSE2(__m128i* plane, ZelDCT4x4Settings* settings, BitStreamWriter& stream);
void h261_compress_16x8_block_SSSE3(__m128i* plane, ZelDCT4x4Settings* settings, BitStreamWriter& stream);

// Decode one plane at the reader's position. False when the bits are not a
// valid plane: a level past scan index 15, a read past the reader's data, or
// a Q without code tables. The plane may then hold a half already decoded.
bool h261_decompress_16x8_block_C(BitStreamReader& stream, ZelDCT4x4Settings* settings, __m128i* plane);
bool h261_decompress_16x8_block_SSE2(BitStreamReader& stream, ZelDCT4x4Settings* settings, __m128i* plane);
bool h261_decompress_16x8_block_SSSE3(BitStreamReader& stream, ZelDCT4x4Settings* settings, __m128i* plane);

namespace ZELCapture::codec {

// Longest coded plane, and how far the writer may run past a plane's start
// while it tries the transform mode (1 + 8 + 7 x 13 + 8 x (9 + 15 x 20)).
constexpr size_t kPlaneMaxBits = 1026;
constexpr size_t kPlaneScratchBits = 2572;

// Bytes a writer's buffer needs for one block row of `blocks` blocks (three
// planes each), the transform scratch of the last plane included.
constexpr size_t rowBufferBytes(int blocks)
{
    if (blocks < 1)
        return 8;
    size_t bits = (static_cast<size_t>(blocks) * 3 - 1) * kPlaneMaxBits + kPlaneScratchBits;
    return (bits + 31) / 32 * 4 + 4;
}

using PlaneEncoder = void (*)(__m128i*, ZelDCT4x4Settings*, BitStreamWriter&);
using PlaneDecoder = bool (*)(BitStreamReader&, ZelDCT4x4Settings*, __m128i*);

} // namespace ZELCapture::codec
