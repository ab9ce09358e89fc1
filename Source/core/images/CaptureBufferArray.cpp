#include "core/images/CaptureBufferArray.h"

#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"

namespace ZELCapture {

CaptureBufferArray::CaptureBufferArray(tagZELImageFormat* frameFormat, int count, unsigned char flags)
    : m_count(count), m_captureIndex(0), m_writeIndex(0), m_lastCaptured(-1)
{
    if (count < 1)
        throw ZELException("a capture buffer array needs at least one slot");
    m_buffers.reserve(size_t(count));
    try {
        for (int i = 0; i < count; ++i) {
            auto* slot = new CaptureBuffer(frameFormat, flags);
            slot->retain();
            m_buffers.push_back(slot);
        }
    } catch (...) {
        for (CaptureBuffer* slot : m_buffers)
            slot->release();
        throw;
    }
}

CaptureBufferArray::~CaptureBufferArray()
{
    for (CaptureBuffer* slot : m_buffers)
        slot->release();
}

CaptureBuffer* CaptureBufferArray::currentCapture() const { return at(m_captureIndex.load(std::memory_order_relaxed)); }

void CaptureBufferArray::stepCaptureBuffer()
{
    int32_t index = m_captureIndex.load(std::memory_order_relaxed);
    m_lastCaptured.store(index, std::memory_order_relaxed);
    m_captureIndex.store((index + 1) % m_count, std::memory_order_relaxed);
}

CaptureBuffer* CaptureBufferArray::lastCaptured() const
{
    int32_t index = m_lastCaptured.load(std::memory_order_relaxed);
    return index < 0 ? nullptr : at(index);
}

CaptureBuffer* CaptureBufferArray::nextWriteBuffer()
{
    PthreadMutex::Lock lock(m_mutex);
    CaptureBuffer* slot = at(m_writeIndex);
    m_writeIndex = (m_writeIndex + 1) % m_count;
    return slot;
}

void CaptureBufferArray::reset()
{
    m_captureIndex.store(0);
    m_lastCaptured.store(-1);
    {
        PthreadMutex::Lock lock(m_mutex);
        m_writeIndex = 0;
    }
    for (CaptureBuffer* slot : m_buffers)
        slot->reset();
}

} // namespace ZELCapture
