// DeltaRLE: the run-length code of the KARV screen stream. Given the previous
// picture, a coded rectangle leaves out the pixels that did not change and
// reaches the changed spans with skip codes; without one (a key frame) every
// pixel of the rectangle is coded.
//
// Stream elements (each begins with a count byte):
//   n (1..255), pixel          run of n copies of the pixel
//   0, 0                       end of row: back to the rectangle's left column, one row down
//   0, 1                       end of the stream
//   0, 2, dx, dy               skip dx pixels right and dy rows down
//   0, n (3..255), n pixels    literal
// A 32-bit pixel is stored in 3 bytes (the colour bytes the mask selects) or,
// with mask 0xFFFFFFFF, in 4. The mask reads the pixel's memory bytes as a
// little-endian word: 0xFFFFFF00 leaves out memory byte 0 (the alpha of
// format 32, A R G B), 0x00FFFFFF memory byte 3 (the alpha of 'BGRA').
//
// Stateless static functions; any thread. Images are packed rows of `width`
// pixels, `height` rows. The encoders write at most maxCompressedSize() bytes
// for the rectangle and check nothing else: the rectangle must lie inside the
// image and `out` must hold that many bytes. The decoders trust nothing: every
// read is bounded by the stream length and every write by the image.
#pragma once

#include <cstddef>
#include <cstdint>

class DeltaRLE {
public:
    enum : int {
        kCorruptStream = -1, // a decoder's answer to a stream that breaks the grammar or leaves the image
    };

    // The mask of a frame's pixel format: 0xFFFFFF00 for 32 (A R G B),
    // 0x00FFFFFF for 'BGRA'; false for any other format.
    static bool maskForPixelFormat(uint32_t pixelFormat, unsigned* mask);
    // Bytes a 32-bit pixel takes in the stream under `mask`: 4 for
    // 0xFFFFFFFF, else 3.
    static int storedBytes32(unsigned mask);
    // The most bytes any stream of a w x h rectangle can take with pixels of
    // `storedBytes` bytes, delta or key coded: the size an output buffer needs.
    static size_t maxCompressedSize(int w, int h, int storedBytes);

    // Codes the rectangle (x, y, w, h) of `current`: against `previous` when
    // it is given (delta coding), else every pixel (key coding). Answers the
    // bytes written at `out`.
    static size_t compress32(const void* previous, const void* current, int width, int height, int x, int y, int w,
                             int h, void* out, unsigned mask);
    // compress32 comparing and storing all 32 bits.
    static size_t compress32to32(const void* previous, const void* current, int width, int height, int x, int y,
                                 int w, int h, void* out);
    // 8-bit pixels; two pixels count as unchanged when they differ by at most
    // `threshold` (the runs and literals still compare exactly).
    static size_t compress8(const unsigned char* previous, const unsigned char* current, int width, int height,
                            int x, int y, int w, int h, int threshold, unsigned char* out);

    // `count` consecutive pixels as runs and literals only; reports the bytes
    // read from `in` and written to `out`.
    static void encodeFragment32(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                 int* bytesWritten, unsigned mask);
    static void encodeFragment32to32(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                     int* bytesWritten);
    static void encodeFragment16(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                 int* bytesWritten);
    static void encodeFragment8(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                int* bytesWritten);

    // Decodes a whole stream of `streamLength` bytes into `dst` (a width x
    // height image), starting at (x, y), until the end code. Answers the
    // stream bytes used, or kCorruptStream when the stream is cut short,
    // holds an unknown code, or would write outside the image or past the
    // end of a row; `dst` may then hold part of the stream's pixels. Stored
    // 3-byte pixels go back under the mask with the other bits set, so the
    // alpha byte becomes 0xFF. w and h are not needed by the grammar.
    static long decompress32(void* dst, const void* stream, size_t streamLength, int width, int height, int x, int y,
                             int w, int h, unsigned mask);
    static long decompress32to32(void* dst, const void* stream, size_t streamLength, int width, int height, int x,
                                 int y, int w, int h);
    static long decompress8(void* dst, const void* stream, size_t streamLength, int width, int height, int x, int y,
                            int w, int h);

    // One run element (count byte, 4-byte pixel) into `dst`, which must hold
    // its pixels; answers the position after the pixels written.
    static unsigned char* decodeFragment32to32(const unsigned char* element, unsigned char* dst);
    // The runs and literals in `length` stream bytes into `dst`, which holds
    // `dstPixels` pixels; answers the stream bytes used, or kCorruptStream
    // when an element is cut short, is no run or literal, or would overflow `dst`.
    static int decodeFragment16(const unsigned char* in, int length, unsigned char* dst, int dstPixels);
    static int decodeFragment8(const unsigned char* in, int length, unsigned char* dst, int dstPixels);

    // How many pixels from the first equal the first: 1 to count (count >= 1).
    static int getRunLength32(const unsigned char* p, int count, unsigned mask);
    static int getRunLength16(const unsigned char* p, int count);
    static int getRunLength8(const unsigned char* p, int count);

    // The changed-span scan of the delta coder over `count` pixels of a
    // (previous) and b (current): `diffLength` is the span to code, and
    // `runLength` the run of at least 4 unchanged pixels that ends it (0 when
    // the scan reached the end without one).
    static void findDiffLengthAndRunLength32(const void* a, const void* b, int count, int* diffLength,
                                             int* runLength, unsigned mask);
    static void findDiffLengthAndRunLength8(const unsigned char* a, const unsigned char* b, int count, int threshold,
                                            int* diffLength, int* runLength);
};
