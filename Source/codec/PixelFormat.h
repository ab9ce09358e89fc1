// The pixel formats the screen codec takes and gives, with their sizes.
#pragma once

#include <cstdint>

// Callers pass the plain number; any other value is no format. The fixed
// underlying type keeps out-of-range numbers well defined.
enum _PixelFormat : int32_t {
    kPixelFormatRGBA = 1,   // bytes R, G, B, A
    kPixelFormatARGB = 2,   // bytes A, R, G, B (decode only)
    kPixelFormatBGRA = 3,   // bytes B, G, R, A
    kPixelFormatRGB = 4,    // bytes R, G, B
    kPixelFormatBGR = 5,    // bytes B, G, R
    kPixelFormatRGB565 = 6, // little-endian word: red bits 0-4, green 5-10, blue 11-15 (encode only)
    kPixelFormatBGR555 = 7, // little-endian word: blue bits 0-4, green 5-9, red 10-14 (encode only)
};

extern "C" {
// 4 for RGBA/ARGB/BGRA, 3 for RGB/BGR, 2 for RGB565/BGR555, 0 for any other value.
int pixelFormatBytesPerPixel(_PixelFormat format);

// R | G << 8 | B << 16 of the one pixel at `pixel`; 16-bit fields are stretched
// to the full 0-255 range. 0 (and nothing read) for a value that is no format.
uint32_t toRGB(const unsigned char* pixel, _PixelFormat format);
}
