#include "output/karv/DeltaRLEZlibStrategy.h"

#include <cstdlib>
#include <new>

#include "ZELCapture/ZELException.h"
#include "output/karv/DeltaRLEStrategy.h"
#include "output/karv/KARVDeflater.h"

DeltaRLEZlibStrategy* DeltaRLEZlibStrategy::create()
{
    return new DeltaRLEZlibStrategy();
}

DeltaRLEZlibStrategy::DeltaRLEZlibStrategy()
    : m_strategy(DeltaRLEStrategy::create()), m_buffer(nullptr), m_bufferSize(0), m_level(1)
{
}

DeltaRLEZlibStrategy::~DeltaRLEZlibStrategy()
{
    delete m_strategy;
    std::free(m_buffer);
}

void DeltaRLEZlibStrategy::setup(const tagZELImageFormat* format)
{
    m_strategy->setup(format);
    if (!m_deflater)
        m_deflater = std::make_unique<ZELCapture::KARVDeflater>(m_level);
    const size_t size = m_deflater->bound(m_strategy->maxRectSize());
    auto* buffer = static_cast<unsigned char*>(std::realloc(m_buffer, size));
    if (buffer == nullptr)
        throw std::bad_alloc();
    m_buffer = buffer;
    m_bufferSize = size;
}

const tagZELImageFormat* DeltaRLEZlibStrategy::imageFormat() const
{
    return m_strategy->imageFormat();
}

void DeltaRLEZlibStrategy::compressRect(ZELImage* current, ZELImage* previous, const CGRect* rect, bool keyFrame,
                                        size_t* size, void** data)
{
    if (!m_deflater)
        throw ZELException("DeltaRLEZlibStrategy used before setup.");
    size_t length = 0;
    void* plain = nullptr;
    m_strategy->compressRect(current, previous, rect, keyFrame, &length, &plain);
    *size = m_deflater->deflate(plain, length, m_buffer, m_bufferSize);
    *data = m_buffer;
}
