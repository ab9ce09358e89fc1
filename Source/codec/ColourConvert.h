// Portable conversion between 16 x 8 pixel blocks and YUVBlock16x8, and the
// edge-block entries the sessions call for every block. These fix the
// arithmetic bit for bit; the vector converters (ColourConvertSIMD.h) match
// them. All are pure: the codec's worker threads call them at the same time on
// different blocks.
#pragma once

#include "codec/YUVBlock16x8.h"

#include <emmintrin.h>

// Pixels to YUV: `pixels` is the block's top-left pixel, `rowBytes` the signed
// distance between rows (any value). Reads only the 16 x 8 pixels (of 4-byte
// pixels only the colour bytes), writes all 384 samples.
void RGBAtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGRAtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void RGBtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGRtoYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void RGB565toYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGR555toYUV16x8(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);

// YUV to pixels: writes exactly the 16 x 8 pixels (alpha 255 in the 4-byte
// formats), reads the block. A Y below 16 takes part as a negative term.
void YUVtoRGBA16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoARGB16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoBGRA16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoRGB16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoBGR16x8(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);

// Converts the top-left width x height pixels (width 1-16, height 1-8,
// bytesPerPixel the size of convert's format; unchecked) into a full block.
// A full block goes straight to `convert`; an edge block is copied into a
// zeroed scratch block with its last column and row repeated up to a multiple
// of 4. Reads only the width x height pixels.
void Partial_Encode_YUV(void (*convert)(const unsigned char*, int, YUVBlock16x8&),
                        const unsigned char* pixels, int rowBytes, YUVBlock16x8& block,
                        int width, int height, int bytesPerPixel);

// Converts `block` and writes only its top-left width x height pixels at
// `pixels` (same ranges as above, bytesPerPixel 3 or 4).
void Partial_Decode_YUV(void (*convert)(unsigned char*, int, YUVBlock16x8&),
                        unsigned char* pixels, int rowBytes, YUVBlock16x8& block,
                        int width, int height, int bytesPerPixel);

// One row of 16 pixels from vectors of 16 Y, U and V samples (byte k is pixel
// k), with the portable arithmetic; writes 64 or 48 bytes at `pixels`.
// Exported for hosts; the block decoders do not use them.
void YUVtoRGBA16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoARGB16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoBGRA16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoRGB16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoBGR16Pixels(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
