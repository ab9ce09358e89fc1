#include "platform/qtkit/PixelBufferConversion.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>

namespace platform::qtkit {

namespace {

constexpr OSType k32ABGR = 0x41424752; // 'ABGR'
constexpr OSType k24RGB = 0x00000018;

AVPixelFormat avFormat(OSType pixelFormat)
{
    switch (pixelFormat) {
    case kCVPixelFormatType_32ARGB: return AV_PIX_FMT_ARGB;
    case kCVPixelFormatType_32BGRA: return AV_PIX_FMT_BGRA;
    case kCVPixelFormatType_32RGBA: return AV_PIX_FMT_RGBA;
    case k32ABGR: return AV_PIX_FMT_ABGR;
    case k24RGB: return AV_PIX_FMT_RGB24;
    default: return AV_PIX_FMT_NONE;
    }
}

size_t bytesPerPixelOf(OSType pixelFormat) { return pixelFormat == k24RGB ? 3 : 4; }

void freeBytes(void*, const void* bytes) { std::free(const_cast<void*>(bytes)); }

} // namespace

bool convertiblePixelFormat(OSType pixelFormat) { return avFormat(pixelFormat) != AV_PIX_FMT_NONE; }

CVPixelBufferRef createOwnedPixelBuffer(size_t width, size_t height, OSType pixelFormat, size_t bytesPerPixel)
{
    if (width == 0 || height == 0 || bytesPerPixel == 0)
        return nullptr;
    void* bytes = std::calloc(width * height, bytesPerPixel);
    if (!bytes)
        return nullptr;
    CVPixelBufferRef buffer = nullptr;
    if (CVPixelBufferCreateWithBytes(nullptr, width, height, pixelFormat, bytes, width * bytesPerPixel, freeBytes,
                                     nullptr, nullptr, &buffer)
        != kCVReturnSuccess) {
        std::free(bytes);
        return nullptr;
    }
    return buffer;
}

CVPixelBufferRef convertPixelBuffer(CVPixelBufferRef frame, size_t width, size_t height, OSType pixelFormat)
{
    AVPixelFormat from = avFormat(CVPixelBufferGetPixelFormatType(frame));
    AVPixelFormat to = avFormat(pixelFormat);
    if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE || width == 0 || height == 0 || width > 16384
        || height > 16384)
        return nullptr;
    int sourceWidth = int(CVPixelBufferGetWidth(frame));
    int sourceHeight = int(CVPixelBufferGetHeight(frame));
    SwsContext* scaler = sws_getContext(sourceWidth, sourceHeight, from, int(width), int(height), to, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
    if (!scaler)
        return nullptr;
    CVPixelBufferRef converted = createOwnedPixelBuffer(width, height, pixelFormat, bytesPerPixelOf(pixelFormat));
    if (converted) {
        const uint8_t* source[1] = {static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(frame))};
        int sourceStride[1] = {int(CVPixelBufferGetBytesPerRow(frame))};
        uint8_t* target[1] = {static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(converted))};
        int targetStride[1] = {int(CVPixelBufferGetBytesPerRow(converted))};
        sws_scale(scaler, source, sourceStride, 0, sourceHeight, target, targetStride);
    }
    sws_freeContext(scaler);
    return converted;
}

} // namespace platform::qtkit
