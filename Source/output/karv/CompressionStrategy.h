// Frame coders behind one interface: a strategy codes the changed rectangles
// of a frame into a run of "DRDT" blocks, one per rectangle in list order:
//   "DRDT", 0, payload length (uint32 little-endian), payload.
// A strategy is set up once with the image format (which must outlive it),
// then serves one thread at a time; its output buffer is reused by every call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/foundation/ImageFormat.h"
#include "platform/coregraphics/CGGeometry.h"

class ZELImage;

class CompressionStrategy {
public:
    virtual ~CompressionStrategy() = default;
    // Allocates what the strategy needs for images of `format` (kept, not
    // copied). Throws ZELException for a format the strategy cannot code.
    virtual void setup(const tagZELImageFormat* format) = 0;
    virtual const tagZELImageFormat* imageFormat() const = 0;
    // 2: DeltaRLE payloads; 3: each DeltaRLE payload one zlib stream.
    virtual int compressionType() const = 0;
    // Writes the frame's blocks at *out and moves *out past them; *out must
    // hold maxCompressedSize(rectCount) bytes. `previous` is the picture the
    // decoder holds (unused for a key frame). Every rectangle must lie inside
    // the images (ZELException otherwise, with nothing written for it).
    virtual void compress(ZELImage* current, ZELImage* previous, unsigned rectCount, CGRect* rects, bool keyFrame,
                          unsigned char** out) = 0;
    // The most bytes compress writes for `rectCount` rectangles of the image.
    virtual size_t maxCompressedSize(unsigned rectCount) const = 0;
};

// A strategy that codes each rectangle on its own and frames it as a block.
class RectCompressionStrategy : public CompressionStrategy {
public:
    void compress(ZELImage* current, ZELImage* previous, unsigned rectCount, CGRect* rects, bool keyFrame,
                  unsigned char** out) override;
    size_t maxCompressedSize(unsigned rectCount) const override;
    // Codes one rectangle: *data points into the strategy's own buffer (valid
    // until the next call) and *size is its length.
    virtual void compressRect(ZELImage* current, ZELImage* previous, const CGRect* rect, bool keyFrame,
                              size_t* size, void** data) = 0;
    // The most bytes compressRect answers for any rectangle of the image.
    virtual size_t maxRectSize() const = 0;
};
