#include "core/screen/FullFrameCaptureCGWindow.h"

#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/foundation/ZELAssert.h"
#include "platform/coregraphics/CGDisplayImage.h"

#include <boost/make_shared.hpp>

namespace ZELCapture {

FullFrameCaptureCGWindow::FullFrameCaptureCGWindow(tagZELImageFormat* format, CapturePosition* origin)
    : ScreenCapture(format, origin)
{
}

bool FullFrameCaptureCGWindow::captureFrame(FrameBuffer* frame)
{
    captureDirtyArea(frame);
    return true;
}

// The image is taken at the capture origin, where manipulateMouse puts the
// cursor's frame coordinates, so an area away from (0, 0) shows itself.
void FullFrameCaptureCGWindow::captureDirtyArea(FrameBuffer* frame)
{
    auto rects = boost::make_shared<std::vector<CGRect>>();
    rects->push_back(CGRectMake(0, 0, CGFloat(m_captureRect.width), CGFloat(m_captureRect.height)));
    frame->setDirtyRects(rects);
    unsigned char* buffer = frame->m_data;
    ZEL_ASSERT(buffer);
    refreshOrigin();
    CGImageRef image = CGWindowListCreateImage(areaRect(), kCGWindowListOptionAll, kCGNullWindowID,
                                               kCGWindowImageDefault);
    if (!image)
        return;
    CGContextDrawImage(frame->getCGContextRef(),
                       CGRectMake(0, 0, CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image))), image);
    CGImageRelease(image);
}

void FullFrameCaptureCGWindow::manipulateMouse(CursorBuffer* cursor)
{
    if (cursor->m_changed) {
        cursor->flipInPlace();
        cursor->m_hotSpot.y = float(cursor->m_height) - cursor->m_hotSpot.y;
    }
    if (m_pOrigin)
        cursor->makeRelativeToOrigin(m_pOrigin);
}

} // namespace ZELCapture
