// One 16 x 8 block of YUV 4:4:4 samples: what the colour converters write and
// the plane block coder reads (and the reverse when decoding).
#pragma once

#include <cstddef>

// Three planes of 128 samples, Y then U then V, with no gap. The sample of the
// pixel in row r (0-7), column c (0-15) is element r * 16 + c of each plane.
// 16-byte aligned: the vector converters move whole rows with aligned 16-byte
// loads and stores.
struct alignas(16) YUVBlock16x8 {
    static constexpr int kWidth = 16;
    static constexpr int kHeight = 8;
    static constexpr int kPlaneSize = kWidth * kHeight;

    unsigned char y[kPlaneSize];
    unsigned char u[kPlaneSize];
    unsigned char v[kPlaneSize];

    // Plane 0 is Y, 1 is U, 2 is V. Each plane is reached through its own
    // array: stepping from y into u would index past y's bounds.
    unsigned char* plane(int index) { return index == 0 ? y : index == 1 ? u : v; }
    const unsigned char* plane(int index) const { return index == 0 ? y : index == 1 ? u : v; }
};

static_assert(sizeof(YUVBlock16x8) == 384);
static_assert(alignof(YUVBlock16x8) == 16);
static_assert(offsetof(YUVBlock16x8, u) == 128 && offsetof(YUVBlock16x8, v) == 256);

// A block converter from pixels: (top-left pixel, signed row stride in bytes,
// block). Reads only the 16 x 8 pixels, writes all 384 samples.
using YUVEncodeFunction = void (*)(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
// A block converter to pixels: writes exactly the 16 x 8 pixels, reads the block.
using YUVDecodeFunction = void (*)(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
