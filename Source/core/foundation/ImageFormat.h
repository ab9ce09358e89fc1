// The plain description of an image: size, pixel format and bytes per pixel.
// Passed by pointer to the constructors of images, capture slots, captures and
// actors; they copy it.
#pragma once

#include <cstdint>

// Pixel-format codes of frames and cursor images (byte order in memory).
enum : uint32_t {
    kZELPixelFormatARGB = 0x00000020, // 32: alpha, red, green, blue
    kZELPixelFormatBGRA = 0x42475241, // 'BGRA': blue, green, red, alpha
    kZELPixelFormatRGBA = 0x52474241, // 'RGBA': red, green, blue, alpha
};

struct tagZELImageFormat {
    uint32_t width;         // pixels per row
    uint32_t height;        // rows
    uint32_t pixelFormat;   // one of the codes above (or another four-character code)
    uint32_t bytesPerPixel; // 4 for every format the framework uses
};
