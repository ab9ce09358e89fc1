// The strategy of the KARV stream (compression type 3): each rectangle's
// DeltaRLE stream deflated into a zlib stream of its own, at level 1.
#pragma once

#include <memory>

#include "output/karv/CompressionStrategy.h"

class DeltaRLEStrategy;
namespace ZELCapture {
class KARVDeflater;
}

class DeltaRLEZlibStrategy : public RectCompressionStrategy {
public:
    // A new strategy the caller owns; call setup before compressing.
    static DeltaRLEZlibStrategy* create();
    ~DeltaRLEZlibStrategy() override;
    DeltaRLEZlibStrategy(DeltaRLEZlibStrategy const&) = delete;
    DeltaRLEZlibStrategy& operator=(DeltaRLEZlibStrategy const&) = delete;

    // Sets the inner strategy up, then sizes the buffer by zlib's bound for
    // the inner strategy's worst stream. Throws as DeltaRLEStrategy's.
    void setup(const tagZELImageFormat* format) override;
    const tagZELImageFormat* imageFormat() const override;
    int compressionType() const override { return 3; }
    // Throws ZELException when zlib fails; the buffer always has room.
    void compressRect(ZELImage* current, ZELImage* previous, const CGRect* rect, bool keyFrame, size_t* size,
                      void** data) override;
    size_t maxRectSize() const override { return m_bufferSize; }

protected:
    DeltaRLEZlibStrategy();

private:
    DeltaRLEStrategy* m_strategy;
    unsigned char* m_buffer;
    size_t m_bufferSize;
    int m_level;
    std::unique_ptr<ZELCapture::KARVDeflater> m_deflater;
};
