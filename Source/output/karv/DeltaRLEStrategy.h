// The strategy whose block payloads are plain DeltaRLE streams (compression
// type 2), for images of pixel format 32 or 'BGRA' (3 colour bytes a pixel).
#pragma once

#include "output/karv/CompressionStrategy.h"

class DeltaRLEStrategy : public RectCompressionStrategy {
public:
    // A new strategy the caller owns; call setup before compressing.
    static DeltaRLEStrategy* create();
    ~DeltaRLEStrategy() override;
    DeltaRLEStrategy(DeltaRLEStrategy const&) = delete;
    DeltaRLEStrategy& operator=(DeltaRLEStrategy const&) = delete;

    // Sizes the buffer for the worst stream of the whole image. Throws
    // ZELException for a pixel format other than 32 or 'BGRA'.
    void setup(const tagZELImageFormat* format) override;
    const tagZELImageFormat* imageFormat() const override { return m_format; }
    int compressionType() const override { return 2; }
    void compressRect(ZELImage* current, ZELImage* previous, const CGRect* rect, bool keyFrame, size_t* size,
                      void** data) override;
    size_t maxRectSize() const override { return m_bufferSize; }

protected:
    DeltaRLEStrategy();

private:
    unsigned char* m_buffer;
    size_t m_bufferSize;
    const tagZELImageFormat* m_format;
    unsigned m_mask;
};
