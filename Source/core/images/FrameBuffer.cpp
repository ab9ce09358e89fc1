#include "core/images/FrameBuffer.h"

namespace ZELCapture {

FrameBuffer::FrameBuffer(tagZELImageFormat const* format) : ZELImage(format), m_fullFrame(false)
{
    ZELImage::init();
    m_fullFrame = true;
}

FrameBuffer::FrameBuffer(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel)
    : ZELImage(width, height, pixelFormat, bytesPerPixel, nullptr), m_fullFrame(false)
{
    ZELImage::init();
    m_fullFrame = true;
}

FrameBuffer::FrameBuffer(FrameBuffer const& other)
    : Object(other), ZELImage(other), m_fullFrame(other.m_fullFrame), m_dirtyRects(other.m_dirtyRects)
{
}

FrameBuffer::~FrameBuffer() = default;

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
