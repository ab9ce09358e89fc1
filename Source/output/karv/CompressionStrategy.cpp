#include "output/karv/CompressionStrategy.h"

#include <cstring>
#include <limits>

#include "ZELCapture/ZELException.h"
#include "output/karv/DRDTBlock.h"

void RectCompressionStrategy::compress(ZELImage* current, ZELImage* previous, unsigned rectCount, CGRect* rects,
                                       bool keyFrame, unsigned char** out)
{
    for (unsigned i = 0; i < rectCount; ++i) {
        size_t size = 0;
        void* data = nullptr;
        compressRect(current, previous, &rects[i], keyFrame, &size, &data);
        if (size > std::numeric_limits<uint32_t>::max())
            throw ZELException("A coded rectangle does not fit a DRDT block.");
        *out = ZELCapture::DRDTBlock::write(*out, data, uint32_t(size));
    }
}

size_t RectCompressionStrategy::maxCompressedSize(unsigned rectCount) const
{
    return size_t(rectCount) * (ZELCapture::DRDTBlock::kHeaderSize + maxRectSize());
}
