#include "codec/PixelFormatTable.h"

#include "codec/BlockEquality.h"
#include "codec/ColourConvert.h"
#include "codec/ColourConvertSIMD.h"

// Only the three-byte formats have SSSE3 converters of their own; the others
// repeat their SSE2 converter in the SSSE3 columns.
const BlockFunctionTableRow blockFunctionTable[kBlockFunctionTableRows] = {
    {kPixelFormatRGBA, zel_block_equal_16x8_32bpp_partial, RGBAtoYUV16x8_SSE2, RGBAtoYUV16x8_SSE2, RGBAtoYUV16x8,
     YUVtoRGBA16x8_SSE2, YUVtoRGBA16x8_SSE2, YUVtoRGBA16x8},
    {kPixelFormatBGRA, zel_block_equal_16x8_32bpp_partial, BGRAtoYUV16x8_SSE2, BGRAtoYUV16x8_SSE2, BGRAtoYUV16x8,
     YUVtoBGRA16x8_SSE2, YUVtoBGRA16x8_SSE2, YUVtoBGRA16x8},
    {kPixelFormatARGB, zel_block_equal_16x8_32bpp_partial, nullptr, nullptr, nullptr, YUVtoARGB16x8_SSE2,
     YUVtoARGB16x8_SSE2, YUVtoARGB16x8},
    {kPixelFormatRGB, zel_block_equal_16x8_24bpp_partial, RGBtoYUV16x8_SSSE3, RGBtoYUV16x8_SSE2, RGBtoYUV16x8,
     YUVtoRGB16x8_SSSE3, YUVtoRGB16x8_SSE2, YUVtoRGB16x8},
    {kPixelFormatBGR, zel_block_equal_16x8_24bpp_partial, BGRtoYUV16x8_SSSE3, BGRtoYUV16x8_SSE2, BGRtoYUV16x8,
     YUVtoBGR16x8_SSSE3, YUVtoBGR16x8_SSE2, YUVtoBGR16x8},
    {kPixelFormatRGB565, zel_block_equal_16x8_16bpp_partial, RGB565toYUV16x8_SSE2, RGB565toYUV16x8_SSE2,
     RGB565toYUV16x8, nullptr, nullptr, nullptr},
    {kPixelFormatBGR555, zel_block_equal_16x8_16bpp_partial, BGR555toYUV16x8_SSE2, BGR555toYUV16x8_SSE2,
     BGR555toYUV16x8, nullptr, nullptr, nullptr},
};

const BlockFunctionTableRow* findBlockFunctions(_PixelFormat format)
{
    for (const BlockFunctionTableRow& row : blockFunctionTable)
        if (row.format == format)
            return &row;
    return nullptr;
}

YUVEncodeFunction encoderFor(const BlockFunctionTableRow& row, ZELCapture::codec::Variant variant)
{
    switch (variant) {
    case ZELCapture::codec::Variant::SSSE3:
        return row.encodeSSSE3;
    case ZELCapture::codec::Variant::SSE2:
        return row.encodeSSE2;
    case ZELCapture::codec::Variant::Plain:
        break;
    }
    return row.encodePlain;
}

YUVDecodeFunction decoderFor(const BlockFunctionTableRow& row, ZELCapture::codec::Variant variant)
{
    switch (variant) {
    case ZELCapture::codec::Variant::SSSE3:
        return row.decodeSSSE3;
    case ZELCapture::codec::Variant::SSE2:
        return row.decodeSSE2;
    case ZELCapture::codec::Variant::Plain:
        break;
    }
    return row.decodePlain;
}
