#include "output/karv/DeltaRLEStrategy.h"

#include <cstdlib>
#include <new>

#include "ZELCapture/ZELException.h"
#include "core/images/ZELImage.h"
#include "output/karv/DeltaRLE.h"
#include "output/karv/DirtyRectUtil.h"

using ZELCapture::DirtyRectUtil;

DeltaRLEStrategy* DeltaRLEStrategy::create()
{
    return new DeltaRLEStrategy();
}

DeltaRLEStrategy::DeltaRLEStrategy() : m_buffer(nullptr), m_bufferSize(0), m_format(nullptr), m_mask(0) {}

DeltaRLEStrategy::~DeltaRLEStrategy()
{
    std::free(m_buffer);
}

void DeltaRLEStrategy::setup(const tagZELImageFormat* format)
{
    unsigned mask = 0;
    if (!DeltaRLE::maskForPixelFormat(format->pixelFormat, &mask) || format->bytesPerPixel != 4)
        throw ZELException("DeltaRLE codes 4-byte pixels of format 32 or 'BGRA' only.");
    const size_t size =
        DeltaRLE::maxCompressedSize(int(format->width), int(format->height), DeltaRLE::storedBytes32(mask));
    auto* buffer = static_cast<unsigned char*>(std::realloc(m_buffer, size));
    if (buffer == nullptr)
        throw std::bad_alloc();
    m_buffer = buffer;
    m_bufferSize = size;
    m_format = format;
    m_mask = mask;
}

void DeltaRLEStrategy::compressRect(ZELImage* current, ZELImage* previous, const CGRect* rect, bool keyFrame,
                                    size_t* size, void** data)
{
    if (m_format == nullptr)
        throw ZELException("DeltaRLEStrategy used before setup.");
    const DirtyRectUtil::PixelRect r = DirtyRectUtil::pixelRect(*rect);
    const int width = int(m_format->width);
    const int height = int(m_format->height);
    if (current->m_width != m_format->width || current->m_height != m_format->height ||
        (!keyFrame && (previous == nullptr || previous->m_width != current->m_width ||
                       previous->m_height != current->m_height)))
        throw ZELException("DeltaRLEStrategy: the images do not have the strategy's format.");
    if (!(DirtyRectUtil::clipped(r, width, height) == r) && !r.empty())
        throw ZELException("DeltaRLEStrategy: a rectangle lies outside the image.");
    *size = DeltaRLE::compress32(keyFrame ? nullptr : previous->m_data, current->m_data, width, height, r.x, r.y,
                                 r.width, r.height, m_buffer, m_mask);
    *data = m_buffer;
}
