#include "core/images/FrameBuffer.h"

#include "platform/coregraphics/ScreenMemory.h"

namespace ZELCapture {

namespace {
// Smaller frames gain less from a grab without a copy than a shared segment costs.
constexpr size_t kSmallestSharedFrame = 64 * 1024;
} // namespace

FrameBuffer::FrameBuffer(tagZELImageFormat const* format) : m_fullFrame(false)
{
    createPixels(*format);
}

FrameBuffer::FrameBuffer(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel)
    : m_fullFrame(false)
{
    createPixels(tagZELImageFormat{width, height, pixelFormat, bytesPerPixel});
}

void FrameBuffer::createPixels(tagZELImageFormat const& format)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(size_t(format.width) * size_t(format.bytesPerPixel), size_t(format.height), &bytes))
        bytes = 0; // create() refuses the size
    if (bytes >= kSmallestSharedFrame)
        m_screenMemory = platform::coregraphics::allocateScreenMemory(bytes);
    create(format.width, format.height, format.pixelFormat, format.bytesPerPixel,
           static_cast<unsigned char*>(m_screenMemory));
    try {
        ZELImage::init();
    } catch (...) {
        destroy();
        platform::coregraphics::freeScreenMemory(m_screenMemory);
        throw;
    }
    m_fullFrame = true;
}

FrameBuffer::FrameBuffer(FrameBuffer const& other)
    : Object(other), ZELImage(other), m_fullFrame(other.m_fullFrame), m_dirtyRects(other.m_dirtyRects)
{
}

FrameBuffer::~FrameBuffer()
{
    destroy(); // the views over the pixels go before the pixels
    platform::coregraphics::freeScreenMemory(m_screenMemory);
}

FrameBuffer* FrameBuffer::clone() const { return new FrameBuffer(*this); }

void FrameBuffer::init()
{
    ZELImage::init();
    m_fullFrame = true;
}

void FrameBuffer::reset() { m_fullFrame = true; }

FrameBuffer::DirtyRects FrameBuffer::getDirtyRects() const { return m_dirtyRects; }

void FrameBuffer::setDirtyRects(DirtyRects rects) { m_dirtyRects = std::move(rects); }

} // namespace ZELCapture
