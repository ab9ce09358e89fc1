// The 120 x 12 one-bit message bitmaps a decoder paints over a picture it
// could not decode: bit (i mod 32) of word i div 32, i = y x 120 + x.
#pragma once

#include <cstdint>

namespace ZELCapture::codec {

constexpr int kMessageWidth = 120;
constexpr int kMessageHeight = 12;
constexpr int kMessageWords = kMessageWidth * kMessageHeight / 32;

struct MessageBitmap {
    uint32_t words[kMessageWords];
    constexpr bool bit(int x, int y) const
    {
        int i = y * kMessageWidth + x;
        return (words[i / 32] >> (i % 32)) & 1u;
    }
};

} // namespace ZELCapture::codec

extern const ZELCapture::codec::MessageBitmap corruptDataMsg; // "Corrupt Data"
extern const ZELCapture::codec::MessageBitmap badVersionMsg;  // "Bad Version"
