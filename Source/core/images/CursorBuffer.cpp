#include "core/images/CursorBuffer.h"

#include "core/position/CapturePosition.h"
#include "platform/coregraphics/CGCursor.h"

namespace ZELCapture {

CursorBuffer::CursorBuffer() { reset(); }

CursorBuffer::CursorBuffer(tagZELImageFormat const* format) : ZELImage(format) { reset(); }

CursorBuffer::CursorBuffer(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel)
    : ZELImage(width, height, pixelFormat, bytesPerPixel, nullptr)
{
    reset();
}

CursorBuffer::CursorBuffer(CursorBuffer const& other)
    : Object(other), ZELImage(other), m_changed(other.m_changed), m_needsDrawing(other.m_needsDrawing),
      m_position(other.m_position), m_hotSpot(other.m_hotSpot), m_cursorId(other.m_cursorId),
      m_visible(other.m_visible)
{
}

CursorBuffer::~CursorBuffer() = default;

CursorBuffer* CursorBuffer::clone() const { return new CursorBuffer(*this); }

void CursorBuffer::reset()
{
    m_changed = false;
    m_needsDrawing = true;
    m_position = CGPointMake(0, 0);
    m_hotSpot = CGPointMake(0, 0);
    m_cursorId = 0;
    m_visible = CGCursorIsVisible() != 0;
}

void CursorBuffer::copyTo(CursorBuffer* target) const
{
    if (target == this)
        return;
    if (target->m_created)
        target->destroy();
    target->create(m_width, m_height, m_pixelFormat, m_bytesPerPixel, nullptr);
    blitOnto(target);
    target->m_position = m_position;
    target->m_hotSpot = m_hotSpot;
    target->m_changed = m_changed;
    target->m_cursorId = m_cursorId;
    target->m_visible = m_visible;
}

void CursorBuffer::makeRelativeToOrigin(CapturePosition* origin)
{
    double x = 0;
    double y = 0;
    origin->getPosition(&x, &y);
    m_position.x = float(double(m_position.x) - x);
    m_position.y = float(double(m_position.y) - y);
}

void CursorBuffer::switchYOrientation(float height) { m_position.y = height - m_position.y; }

} // namespace ZELCapture
