// A counted array of rectangles: the sample of the changed-screen stream.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

struct DirtyRectArray {
    DirtyRectArray() : count(0), rects(nullptr) {}
    // Copies `count` rectangles from `rects`.
    DirtyRectArray(unsigned int count, CGRect const* rects);
    DirtyRectArray(DirtyRectArray const& other);
    DirtyRectArray& operator=(DirtyRectArray const& other);
    ~DirtyRectArray();

    // Frees the rectangles and makes room for `count` zeroed ones; `count` must not be negative.
    void resize(int count);

    uint32_t count;
    CGRect* rects; // owned, array new; null or `count` rectangles
};

} // namespace ZELCapture
