// The changed rectangles of one frame, as the frame container hands them to
// each compressor worker (every worker keeps its own copy).
#pragma once

#include <cstdint>
#include <vector>

// A changed rectangle in frame pixels; y counts from the first row in the
// codec's row order.
struct DirtyRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct DirtyRects {
    bool useRects = false; // false: no rectangles given, every block counts as changed
    std::vector<DirtyRect> rects;

    // Fills flags[0..count) for block row `blockRow` (16x8 blocks): 1 for each
    // block column a rectangle touches, else 0. Reads only; callable from
    // several workers at once.
    void initBlockType16x8(int blockRow, unsigned char* flags, int count) const;
};
