#include "output/actors/CompressedCaptureBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/images/CaptureBuffer.h"

namespace ZELCapture {

CompressedCaptureBuffer::CompressedCaptureBuffer(CaptureBuffer* buffer, uint32_t capacity, uint32_t usedSize,
                                                 unsigned char* data, bool keyFrame)
    : m_buffer(buffer), m_capacity(capacity), m_usedDataSize(usedSize), m_data(data), m_keyFrame(keyFrame)
{
}

CompressedCaptureBuffer::CompressedCaptureBuffer(ActorLib::unique_ptr<CaptureBuffer> buffer, uint32_t capacity,
                                                 uint32_t usedSize, ActorLib::unique_ptr<unsigned char> data,
                                                 bool keyFrame)
    : CompressedCaptureBuffer(buffer.release(), capacity, usedSize, data.release(), keyFrame)
{
}

CompressedCaptureBuffer* CompressedCaptureBuffer::clone() const
{
    const uint32_t bytes = std::max(m_capacity, m_usedDataSize);
    unsigned char* data = nullptr;
    if (m_data != nullptr && bytes > 0) {
        data = static_cast<unsigned char*>(std::malloc(bytes));
        if (data == nullptr)
            throw std::bad_alloc();
        std::memcpy(data, m_data, bytes);
    }
    CaptureBuffer* slot = nullptr;
    if (m_buffer != nullptr) {
        try {
            slot = m_buffer->clone();
        } catch (...) {
            std::free(data);
            throw;
        }
    }
    return new CompressedCaptureBuffer(slot, data ? bytes : 0, m_usedDataSize, data, m_keyFrame);
}

CompressedCaptureBuffer::~CompressedCaptureBuffer()
{
    delete m_buffer;
    std::free(m_data);
}

} // namespace ZELCapture
