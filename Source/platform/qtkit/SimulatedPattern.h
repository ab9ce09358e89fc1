// The picture of the simulated camera: its frame sequence number drawn so
// that it survives lossy compression and scaling, and its reader.
//
// Layout: the top three quarters of the frame are 16 columns of equal
// width, column i white when bit 15 - i of the sequence number (modulo
// 65536) is set and black otherwise; the bottom quarter is mid-grey (128),
// which tells a pattern frame from anything else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/corevideo/CoreVideo.h"

namespace platform::qtkit {

// Draws frame `sequence` into 32-bit pixels of `pixelFormat` ('BGRA',
// 'ARGB', 'RGBA' or 'ABGR'; alpha is opaque). Needs a width of at least 16.
void drawSequencePattern(uint64_t sequence, void* base, size_t width, size_t height, size_t rowBytes,
                         OSType pixelFormat);

// Reads the sequence number back from an 8-bit grey picture of a pattern
// frame (any size, e.g. decoded and scaled by another program); false when
// the picture is not a pattern frame.
bool readSequencePattern(const uint8_t* grey, size_t width, size_t height, size_t rowBytes, uint32_t* sequence);

} // namespace platform::qtkit
