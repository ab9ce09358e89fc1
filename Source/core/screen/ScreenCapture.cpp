#include "core/screen/ScreenCapture.h"

#include "core/position/CapturePosition.h"
#include "core/images/CursorBuffer.h"
#include "core/foundation/ZELAssert.h"
#include "core/screen/openglscreencapture.h"

#include <cstdio>

namespace ZELCapture {

ScreenCapture::ScreenCapture(tagZELImageFormat* format, CapturePosition* pCaptureOrigin)
    : m_captureRect{0, 0, 0, 0}, m_displayBounds(CGRectZero), m_format(*format), m_pOrigin(nullptr)
{
    ZEL_ASSERT(pCaptureOrigin);
    Object::setObject(m_pOrigin, pCaptureOrigin);
    try {
        double x = 0, y = 0;
        m_pOrigin->getPosition(&x, &y);
        CGDirectDisplayID displays[10];
        uint32_t count = 0;
        CGRect area = CGRectMake(CGFloat(x), CGFloat(y), CGFloat(m_format.width), CGFloat(m_format.height));
        CGGetDisplaysWithRect(area, 10, displays, &count);
        CGDirectDisplayID display;
        if (count == 0) {
            std::printf("No displays intersect the recording area(%f, %f, %f, %f)! Selecting the main display ...\n",
                        x, y, double(m_format.width), double(m_format.height));
            std::fflush(stdout);
            display = CGMainDisplayID();
        } else {
            display = displays[0];
        }
        screenCaptureSetup(display);
        m_displayBounds = CGDisplayBounds(display);
        m_pOrigin->getPosition(&m_captureRect.x, &m_captureRect.y);
        m_captureRect.width = int32_t(m_format.width);
        m_captureRect.height = int32_t(m_format.height);
    } catch (...) {
        Object::setObject(m_pOrigin, static_cast<CapturePosition*>(nullptr));
        throw;
    }
}

ScreenCapture::ScreenCapture()
    : m_captureRect{0, 0, 0, 0}, m_displayBounds(CGRectZero), m_format{0, 0, 0, 0}, m_pOrigin(nullptr)
{
}

// Without an origin (the default constructor) there is nothing to release.
ScreenCapture::~ScreenCapture()
{
    if (m_pOrigin)
        m_pOrigin->release();
}

void ScreenCapture::prepCaptureFrame(FrameBuffer*) {}

void ScreenCapture::attachToCaptureBufferArray(CaptureBufferArray*) {}

tagZELRect ScreenCapture::getArea()
{
    return tagZELRect{0, 0, int32_t(m_format.width), int32_t(m_format.height)};
}

bool ScreenCapture::isFlipped()
{
    return screenCaptureIsFlipped() != 0;
}

void ScreenCapture::refreshOrigin()
{
    if (m_pOrigin)
        m_pOrigin->getPosition(&m_captureRect.x, &m_captureRect.y);
}

CGRect ScreenCapture::areaRect() const
{
    return CGRectMake(CGFloat(m_captureRect.x), CGFloat(m_captureRect.y), CGFloat(m_captureRect.width),
                      CGFloat(m_captureRect.height));
}

void ScreenCapture::grabInsideArea(unsigned char* buffer, CGRect const& rect)
{
    CGRect area = areaRect();
    CGRect inside = CGRectIntersection(rect, area);
    if (CGRectIsNull(inside) || CGRectIsEmpty(inside))
        return;
    screenCaptureRect(inside, area, m_displayBounds, m_format.pixelFormat, buffer);
}

void ScreenCapture::captureScreenRectToBuffer(unsigned char* buffer, CGRect const& rect)
{
    refreshOrigin();
    grabInsideArea(buffer, rect);
}

// The area is taken after the origin is read, so an origin that moved since the
// previous grab has its whole new area grabbed, not only the overlap.
void ScreenCapture::captureScreenRectToBuffer(unsigned char* buffer)
{
    refreshOrigin();
    grabInsideArea(buffer, areaRect());
}

void ScreenCapture::captureFrameRectToBuffer(unsigned char* buffer, CGRect const& frameRect)
{
    refreshOrigin();
    CGRect rect = frameRect;
    if (isFlipped())
        rect.origin.y = CGFloat(m_captureRect.height) - rect.origin.y - rect.size.height;
    rect.origin.x += CGFloat(m_captureRect.x);
    rect.origin.y += CGFloat(m_captureRect.y);
    grabInsideArea(buffer, rect);
}

void ScreenCapture::manipulateMouse(CursorBuffer* cursor)
{
    if (m_pOrigin)
        cursor->makeRelativeToOrigin(m_pOrigin);
    if (!isFlipped()) {
        cursor->switchYOrientation(float(m_captureRect.height));
        return;
    }
    if (cursor->m_changed) {
        cursor->flipInPlace();
        cursor->m_hotSpot.y = float(cursor->m_height) - cursor->m_hotSpot.y;
    }
}

} // namespace ZELCapture
