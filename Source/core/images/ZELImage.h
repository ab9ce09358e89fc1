// The framework's one pixel container: packed rows of pixels with their format,
// and three views over the same memory made on first request (a CoreGraphics
// bitmap context, a CoreGraphics image, a CoreVideo pixel buffer). Screen
// frames and cursor images are ZELImages. An image is used by one thread at a
// time; capture slots hand images between threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZELCapture/Object.h"
#include "ZELCapture/ZELRect.h"
#include "core/foundation/ImageFormat.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/corevideo/CoreVideo.h"

class ZELImage : public virtual Object {
public:
    // Empty: no pixels, format 0, not created.
    ZELImage();
    // Owned, zeroed pixels of the format.
    explicit ZELImage(tagZELImageFormat const* format);
    // With `pixels` not null, wraps that memory (the caller keeps it alive for
    // the image's life); with null, owned zeroed memory.
    ZELImage(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel,
             unsigned char* pixels);
    // Own copy of the pixels, no views.
    ZELImage(ZELImage const& other);
    ZELImage& operator=(ZELImage const&) = delete;
    // destroy().
    ~ZELImage() override;

    // Sets up an image that holds nothing (call destroy() first on a created one).
    void create(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel,
                unsigned char* pixels);
    void create(tagZELImageFormat const* format);
    // Format 0, every view released, owned pixels freed, not created.
    void destroy();

    void getFormat(tagZELImageFormat* format) const;
    // Bytes the pixels take: width x height x bytes per pixel.
    size_t byteCount() const;

    // The CoreVideo view in the image's own pixel format.
    // Throws SetupException "error creating new cv pixel buffer" (code 0).
    void init();
    // Replaces the CoreVideo view by one of `pixelFormat` over the same bytes.
    // On failure throws as init() and leaves the image without a view.
    void createCVPixelBufferWithPixelFormat(uint32_t pixelFormat);
    // The view, made on first request; borrowed (the image owns it).
    CVPixelBufferRef getCVPixelBuffer();
    // The view if it has this pixel format, else a new one of it.
    CVPixelBufferRef getCVPixelBufferWithPixelFormat(uint32_t pixelFormat);
    // A bitmap context over the pixels (0x2002: memory blue, green, red,
    // alpha, whatever the pixel format); borrowed, kept until released.
    CGContextRef getCGContextRef();
    void releaseCGContextRef();
    // A CoreGraphics image over the pixels (no copy); borrowed, kept until destroy().
    CGImageRef getCGImageRef();

    // Copies this image's bytes into `target`, at most as many as it holds.
    void blitOnto(ZELImage* target) const;
    // Blends `source` by its alpha into this image inside `rect`, clipped to
    // both images; `rect`'s origin is where the source's first pixel lands.
    // Sources 'BGRA', 32 (read as r,g,b,a: the cursor captures' bytes) and
    // 'RGBA' (a,r,g,b); destinations 'BGRA', 'RGBA' and 32 (a,r,g,b).
    void alphaBlit(ZELImage* source, tagZELRect* rect);
    // Reverses each 4-byte pixel and turns 32 into 'BGRA' and back; images of
    // other pixel sizes are left as they are.
    void swapBytes();
    // Reverses the row order into new owned memory; drops the views.
    void flipInPlace();
    // Writes a text PPM (P3) of the picture; nothing when the path cannot be opened.
    void writePPM(char const* path) const;

    unsigned char* m_data;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_pixelFormat;
    uint32_t m_bytesPerPixel;
    CGContextRef m_cgContext;
    CGImageRef m_cgImage;
    bool m_created;
    bool m_ownsData;
    CVPixelBufferRef m_cvPixelBuffer;
    uint32_t m_cvPixelFormat;

private:
    void releaseCVPixelBuffer();
    void releaseCGViews();
};
