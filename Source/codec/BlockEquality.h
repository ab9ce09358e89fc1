// Byte-for-byte comparison of one block (up to 16 pixels wide) in two images.
// Pure and stateless: the encoder's workers call them at the same time.
#pragma once

extern "C" {
// (first image block, its row bytes, second image block, its row bytes, width
// 1..16, height): 1 when every byte of every pixel is equal, else 0. A width of
// 0 or above 16 (negative included) or a height below 1 reads nothing and gives 1.
int zel_block_equal_16x8_32bpp_partial(const unsigned char* a, int aRowBytes,
                                       const unsigned char* b, int bRowBytes, int width, int height);
int zel_block_equal_16x8_24bpp_partial(const unsigned char* a, int aRowBytes,
                                       const unsigned char* b, int bRowBytes, int width, int height);
int zel_block_equal_16x8_16bpp_partial(const unsigned char* a, int aRowBytes,
                                       const unsigned char* b, int bRowBytes, int width, int height);

// Fixed-size comparers: 1 when the N bytes are equal, else 0.
int compare_3_bytes(const unsigned char* a, const unsigned char* b);
int compare_9_bytes(const unsigned char* a, const unsigned char* b);
int compare_12_bytes(const unsigned char* a, const unsigned char* b);
int compare_16_bytes(const unsigned char* a, const unsigned char* b);
int compare_21_bytes(const unsigned char* a, const unsigned char* b);
int compare_45_bytes(const unsigned char* a, const unsigned char* b);
}
