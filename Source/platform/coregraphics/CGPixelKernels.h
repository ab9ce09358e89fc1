// Internal to the CoreGraphics layer: row loops between 32-bit pixel layouts.
// Plain loops define the results; the SSE2 loops beside them give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/coregraphics/CGObjects.h"

namespace platform::coregraphics {

// Writes `count` pixels of `to` from `from`, reordering the channels; straight
// alpha becomes premultiplied when `toLayout` is premultiplied; a skipped
// source alpha reads as 255. The rows must not overlap.
void convertRow(uint8_t const* from, PixelLayout const& fromLayout, uint8_t* to, PixelLayout const& toLayout,
                size_t count);

// Source-over composite of `count` pixels (the row loop of a whole-pixel draw).
void compositeRowOver(uint8_t const* from, PixelLayout const& fromLayout, uint8_t* to,
                      PixelLayout const& toLayout, size_t count);

// True when every pixel's alpha byte is 255.
bool rowIsOpaque(uint8_t const* pixels, int alphaIndex, size_t count);

// The channel move of convertRow for opaque pixels: to byte k = from byte
// sourceOf[k], or 255 where sourceOf[k] is -1. `from` may equal `to` (in place);
// the first picks the fastest variant the processor runs.
void permuteRow(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count);
void permuteRow_C(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count);
void permuteRow_SSE2(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count);
void permuteRow_SSSE3(uint8_t const* from, uint8_t* to, int const sourceOf[4], size_t count);

} // namespace platform::coregraphics
