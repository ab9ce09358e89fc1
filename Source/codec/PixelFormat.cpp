#include "codec/PixelFormat.h"

namespace {

unsigned littleEndianWord(const unsigned char* p) { return p[0] | unsigned(p[1]) << 8; }

uint32_t pack(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

} // namespace

extern "C" int pixelFormatBytesPerPixel(_PixelFormat format)
{
    switch (format) {
    case kPixelFormatRGBA:
    case kPixelFormatARGB:
    case kPixelFormatBGRA:
        return 4;
    case kPixelFormatRGB:
    case kPixelFormatBGR:
        return 3;
    case kPixelFormatRGB565:
    case kPixelFormatBGR555:
        return 2;
    }
    return 0;
}

extern "C" uint32_t toRGB(const unsigned char* pixel, _PixelFormat format)
{
    switch (format) {
    case kPixelFormatRGBA:
    case kPixelFormatRGB:
        return pack(pixel[0], pixel[1], pixel[2]);
    case kPixelFormatBGRA:
    case kPixelFormatBGR:
        return pack(pixel[2], pixel[1], pixel[0]);
    case kPixelFormatARGB:
        return pack(pixel[1], pixel[2], pixel[3]);
    case kPixelFormatRGB565: {
        unsigned w = littleEndianWord(pixel);
        return pack((w & 0x1F) * 255 / 31, (w >> 5 & 0x3F) * 255 / 63, (w >> 11 & 0x1F) * 255 / 31);
    }
    case kPixelFormatBGR555: {
        unsigned w = littleEndianWord(pixel);
        return pack((w >> 10 & 0x1F) * 255 / 31, (w >> 5 & 0x1F) * 255 / 31, (w & 0x1F) * 255 / 31);
    }
    }
    return 0;
}
