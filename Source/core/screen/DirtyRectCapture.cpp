#include "core/screen/DirtyRectCapture.h"

#include "core/position/CapturePosition.h"
#include "core/images/FrameBuffer.h"
#include "core/images/ZELImage.h"
#include "platform/coregraphics/CGCursor.h"

#include <boost/make_shared.hpp>

#include <cstdio>

namespace ZELCapture {

DirtyRectCapture::DirtyRectCapture(tagZELImageFormat* format, CapturePosition* origin)
    : ScreenCapture(format, origin), m_firstFrameCaptured(false), m_image(new ZELImage(format)), m_collector(nullptr)
{
    m_image->retain();
    try {
        auto* provider = new CGScreenRefreshDirtyRectProvider;
        Object::setObject(m_collector,
                          static_cast<DirtyRectCollector*>(new DirtyRegionCollector(&m_captureRect, provider, 16, 8)));
    } catch (...) {
        m_image->release();
        throw;
    }
}

DirtyRectCapture::~DirtyRectCapture()
{
    Object::setObject(m_collector, static_cast<DirtyRectCollector*>(nullptr));
    m_image->release();
}

void DirtyRectCapture::refreshOrigin()
{
    if (!m_pOrigin)
        return;
    int x = 0, y = 0;
    m_pOrigin->getPosition(&x, &y); // outside the lock: a host callback may take its time
    if (m_collector)
        m_collector->setCaptureOrigin(x, y);
    else {
        m_captureRect.x = x;
        m_captureRect.y = y;
    }
}

DirtyRectCaptureDirect::DirtyRectCaptureDirect(tagZELImageFormat* format, CapturePosition* origin)
    : DirtyRectCapture(format, origin)
{
}

bool DirtyRectCaptureDirect::captureFrame(FrameBuffer* frame)
{
    captureDirtyArea(frame);
    return true;
}

void DirtyRectCaptureDirect::prepCaptureFrame(FrameBuffer*) {}

void DirtyRectCaptureDirect::captureDirtyArea(FrameBuffer* frame)
{
    DirtyRectList rects;
    if (!m_firstFrameCaptured || CGCursorIsDrawnInFramebuffer()) {
        refreshOrigin();
        rects = boost::make_shared<std::vector<CGRect>>();
        rects->push_back(areaRect());
        m_collector->clearDirtyRects();
    } else {
        rects = m_collector->takeDirtyRects();
    }
    for (CGRect const& rect : *rects)
        captureScreenRectToBuffer(frame->m_data, rect);

    // Into frame coordinates, clipped to the frame: a rectangle collected before
    // the origin moved may reach outside the new area, and the encoders must never
    // see one beyond the frame.
    CGRect frameBounds = CGRectMake(0, 0, CGFloat(m_captureRect.width), CGFloat(m_captureRect.height));
    bool flipped = isFlipped();
    auto inFrame = boost::make_shared<std::vector<CGRect>>();
    for (CGRect rect : *rects) {
        rect.origin.x -= CGFloat(m_captureRect.x);
        rect.origin.y -= CGFloat(m_captureRect.y);
        CGRect clipped = CGRectIntersection(rect, frameBounds);
        if (!CGRectEqualToRect(clipped, rect)) {
            std::printf("dirtyRect = %d, %d, %d, %d\n", int(rect.origin.x), int(rect.origin.y), int(rect.size.width),
                        int(rect.size.height));
            std::fprintf(stderr, "dirty rect outside of capture bounds\n");
        }
        if (CGRectIsNull(clipped) || CGRectIsEmpty(clipped))
            continue;
        if (flipped)
            clipped.origin.y = CGFloat(m_captureRect.height) - clipped.origin.y - clipped.size.height;
        inFrame->push_back(clipped);
    }
    frame->setDirtyRects(inFrame);
    m_firstFrameCaptured = true;
    frame->m_fullFrame = true;
}

} // namespace ZELCapture
