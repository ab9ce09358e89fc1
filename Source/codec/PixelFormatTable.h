// Per pixel format: its block comparer and its colour converters for each
// processor level. Constant data; any thread may read it.
#pragma once

#include "codec/CPUFeatures.h"
#include "codec/PixelFormat.h"
#include "codec/YUVBlock16x8.h"

#include <cstdint>

// (first block, its row bytes, second block, its row bytes, width, height) -> 1 when equal.
using BlockEqualFunction = int (*)(const unsigned char*, int, const unsigned char*, int, int, int);

// One row of blockFunctionTable. An absent function is null.
struct BlockFunctionTableRow {
    int32_t format; // a _PixelFormat value
    BlockEqualFunction blockEqual;
    YUVEncodeFunction encodeSSSE3;
    YUVEncodeFunction encodeSSE2;
    YUVEncodeFunction encodePlain;
    YUVDecodeFunction decodeSSSE3;
    YUVDecodeFunction decodeSSE2;
    YUVDecodeFunction decodePlain;
};

inline constexpr int kBlockFunctionTableRows = 7;

// Rows RGBA, BGRA, ARGB, RGB, BGR, RGB565, BGR555, searched in this order.
extern const BlockFunctionTableRow blockFunctionTable[kBlockFunctionTableRows];

// The first row whose format is `format`, or null when the format is unsupported.
const BlockFunctionTableRow* findBlockFunctions(_PixelFormat format);

// The encoder (decoder) of `row` in the column of processor level `variant`;
// null where the row has none.
YUVEncodeFunction encoderFor(const BlockFunctionTableRow& row, ZELCapture::codec::Variant variant);
YUVDecodeFunction decoderFor(const BlockFunctionTableRow& row, ZELCapture::codec::Variant variant);
