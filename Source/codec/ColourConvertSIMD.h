// Vector colour converters: the same blocks as the portable ones of
// ColourConvert.h, bit for bit, with SSE2 (and SSSE3 for the three-byte
// formats). Encoders match for every input, pixel alignment and rowBytes;
// decoders match for every Y of 16 or more and count a Y below 16 as 16.
// The block must lie on a 16-byte boundary. The SSSE3 ones may be called only
// where has_ssse3() answers 1. Pure; any thread.
#pragma once

#include "codec/YUVBlock16x8.h"

#include <emmintrin.h>

// Block encoders: read exactly 16 x 8 pixels at `pixels` with `rowBytes` (any
// value, negative too), store the block with aligned 16-byte stores.
void RGBAtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGRAtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void RGBtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGRtoYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void RGB565toYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGR555toYUV16x8_SSE2(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void RGBtoYUV16x8_SSSE3(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void BGRtoYUV16x8_SSSE3(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block);

// Block decoders: write exactly 16 x 8 pixels at `pixels` with `rowBytes`.
void YUVtoRGBA16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoARGB16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoBGRA16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoRGB16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoBGR16x8_SSE2(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoRGB16x8_SSSE3(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);
void YUVtoBGR16x8_SSSE3(unsigned char* pixels, int rowBytes, YUVBlock16x8& block);

// 16-pixel steps. Channel lanes hold (channel - 128) * 256 as signed 16 bits,
// eight pixels per vector ("lo" pixels 0-7, "hi" 8-15).

// Six channel vectors to one row of each plane, stored aligned at y, u, v.
void RR_GG_BB_to_Y_U_V_SSE2(__m128i rLo, __m128i rHi, __m128i gLo, __m128i gHi, __m128i bLo, __m128i bHi,
                            unsigned char* y, unsigned char* u, unsigned char* v);
// 16 Y, U, V samples to 16 R, G, B bytes (Y below 16 counts as 16).
void Y_U_V_to_R_G_B_SSE2(__m128i y, __m128i u, __m128i v, __m128i& r, __m128i& g, __m128i& b);
// Reads exactly 48 bytes of three-byte pixels; out[i] holds pixels 4i..4i+3 in
// 32-bit lanes (bytes 0-2 the pixel's bytes, byte 3 undefined).
void Memory_24_to_Register_32_SSE2(const unsigned char* pixels, __m128i out[4]);
// 48 bytes in three vectors to the six channel vectors of their first, second
// and third bytes: out = first lo, first hi, second lo, second hi, third lo, third hi.
void SplitColors_24_SSSE3(__m128i part0, __m128i part1, __m128i part2, __m128i out[6]);
// 16 three-byte pixels at `pixels` (exactly 48 bytes read) to 16 Y, U, V samples.
void RGBtoYUV16Pixels_SSE2(const unsigned char* pixels, __m128i& y, __m128i& u, __m128i& v);
void BGRtoYUV16Pixels_SSE2(const unsigned char* pixels, __m128i& y, __m128i& u, __m128i& v);
// 16 samples to 16 pixels written at `pixels` (64 or 48 bytes, no alignment).
// Exported for hosts; the block decoders do not use them.
void YUVtoRGBA16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoARGB16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoBGRA16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoRGB16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
void YUVtoBGR16Pixels_SSE2(__m128i y, __m128i u, __m128i v, unsigned char* pixels);
