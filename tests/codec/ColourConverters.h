// Every colour converter by format and variant, for the tests that run all of
// them on the same inputs.
#pragma once

#include "codec/ColourConvert.h"
#include "codec/ColourConvertSIMD.h"
#include "codec/PixelFormat.h"

#include <string>
#include <vector>

namespace colourtest {

inline bool haveSSSE3() { return __builtin_cpu_supports("ssse3"); }

template <class Fn>
struct Variant {
    std::string name;
    Fn fn;
    bool needsSSSE3;
};

// Byte offsets of R, G, B within a pixel (-1 for the 16-bit formats).
struct ByteOrder {
    int r, g, b;
};

struct EncoderFormat {
    std::string name;
    _PixelFormat format;
    int bytesPerPixel;
    ByteOrder order;
    YUVEncodeFunction plain;
    std::vector<Variant<YUVEncodeFunction>> vector; // the SIMD variants
};

struct DecoderFormat {
    std::string name;
    _PixelFormat format;
    int bytesPerPixel;
    ByteOrder order;
    int alpha; // byte offset of alpha, -1 when none
    YUVDecodeFunction plain;
    std::vector<Variant<YUVDecodeFunction>> vector;
};

inline const std::vector<EncoderFormat>& encoderFormats()
{
    static const std::vector<EncoderFormat> formats = {
        {"RGBA", kPixelFormatRGBA, 4, {0, 1, 2}, RGBAtoYUV16x8, {{"RGBAtoYUV16x8_SSE2", RGBAtoYUV16x8_SSE2, false}}},
        {"BGRA", kPixelFormatBGRA, 4, {2, 1, 0}, BGRAtoYUV16x8, {{"BGRAtoYUV16x8_SSE2", BGRAtoYUV16x8_SSE2, false}}},
        {"RGB", kPixelFormatRGB, 3, {0, 1, 2}, RGBtoYUV16x8,
         {{"RGBtoYUV16x8_SSE2", RGBtoYUV16x8_SSE2, false}, {"RGBtoYUV16x8_SSSE3", RGBtoYUV16x8_SSSE3, true}}},
        {"BGR", kPixelFormatBGR, 3, {2, 1, 0}, BGRtoYUV16x8,
         {{"BGRtoYUV16x8_SSE2", BGRtoYUV16x8_SSE2, false}, {"BGRtoYUV16x8_SSSE3", BGRtoYUV16x8_SSSE3, true}}},
        {"RGB565", kPixelFormatRGB565, 2, {-1, -1, -1}, RGB565toYUV16x8,
         {{"RGB565toYUV16x8_SSE2", RGB565toYUV16x8_SSE2, false}}},
        {"BGR555", kPixelFormatBGR555, 2, {-1, -1, -1}, BGR555toYUV16x8,
         {{"BGR555toYUV16x8_SSE2", BGR555toYUV16x8_SSE2, false}}},
    };
    return formats;
}

inline const std::vector<DecoderFormat>& decoderFormats()
{
    static const std::vector<DecoderFormat> formats = {
        {"RGBA", kPixelFormatRGBA, 4, {0, 1, 2}, 3, YUVtoRGBA16x8, {{"YUVtoRGBA16x8_SSE2", YUVtoRGBA16x8_SSE2, false}}},
        {"ARGB", kPixelFormatARGB, 4, {1, 2, 3}, 0, YUVtoARGB16x8, {{"YUVtoARGB16x8_SSE2", YUVtoARGB16x8_SSE2, false}}},
        {"BGRA", kPixelFormatBGRA, 4, {2, 1, 0}, 3, YUVtoBGRA16x8, {{"YUVtoBGRA16x8_SSE2", YUVtoBGRA16x8_SSE2, false}}},
        {"RGB", kPixelFormatRGB, 3, {0, 1, 2}, -1, YUVtoRGB16x8,
         {{"YUVtoRGB16x8_SSE2", YUVtoRGB16x8_SSE2, false}, {"YUVtoRGB16x8_SSSE3", YUVtoRGB16x8_SSSE3, true}}},
        {"BGR", kPixelFormatBGR, 3, {2, 1, 0}, -1, YUVtoBGR16x8,
         {{"YUVtoBGR16x8_SSE2", YUVtoBGR16x8_SSE2, false}, {"YUVtoBGR16x8_SSSE3", YUVtoBGR16x8_SSSE3, true}}},
    };
    return formats;
}

// Every variant of a format, the plain one first, leaving out those this
// processor cannot run.
template <class Format>
auto allVariants(const Format& f)
{
    std::vector<Variant<decltype(f.plain)>> all = {{f.name + " plain", f.plain, false}};
    for (const auto& v : f.vector)
        if (!v.needsSSSE3 || haveSSSE3())
            all.push_back(v);
    return all;
}

template <class Format>
auto vectorVariants(const Format& f)
{
    auto all = allVariants(f);
    all.erase(all.begin());
    return all;
}

} // namespace colourtest
