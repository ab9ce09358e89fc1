#include "output/CompressedCaptureBuffer.h"

#include <cstdlib>

#if __has_include("core/CaptureBuffer.h")
#include "core/CaptureBuffer.h"
#define ZEL_HAVE_CAPTURE_BUFFER 1
#else
#include "core/ZELAssert.h"
#endif

namespace ZELCapture {

CompressedCaptureBuffer::CompressedCaptureBuffer(CaptureBuffer* buffer, uint32_t capacity, uint32_t usedSize,
                                                 unsigned char* data, bool keyFrame)
    : m_buffer(buffer), m_capacity(capacity), m_usedDataSize(usedSize), m_data(data), m_keyFrame(keyFrame)
{
}

CompressedCaptureBuffer::~CompressedCaptureBuffer()
{
#ifdef ZEL_HAVE_CAPTURE_BUFFER
    delete m_buffer;
#else
    // No capture slot type is built into this library yet, so none can exist.
    ZEL_ASSERT(m_buffer == nullptr);
#endif
    std::free(m_data);
}

} // namespace ZELCapture
