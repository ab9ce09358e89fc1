#include "core/cursor/NSCursorCapture.h"

#include <algorithm>
#include <cstring>

#include "core/images/ZELImage.h"
#include "platform/appkit/AppKit.h"

namespace ZELCapture {

std::atomic<bool> NSCursorCapture::s_firstCapture{true};

namespace {

uint32_t pixelsFromPoints(CGFloat points) { return points > 0 ? uint32_t(points) : 0; }

} // namespace

NSCursorCapture::NSCursorCapture(LiveCursorProperties* properties) : LiveCursorCapture(properties) {}

ZELImage* NSCursorCapture::NSCursorImageToZELImage(CGPoint* hotSpot)
{
    auto* pool = new NSAutoreleasePool;
    if (s_firstCapture.exchange(false))
        NSWindow::alloc()->init()->release();
    ZELImage* image = nullptr;
    try {
        NSCursor* cursor = NSCursor::currentCursor();
        NSImage* cursorImage = cursor->image();
        NSBitmapImageRep* bitmap = NSBitmapImageRep::imageRepWithData(cursorImage->TIFFRepresentation());
        NSSize size = cursorImage->size();
        uint32_t width = pixelsFromPoints(size.width);
        uint32_t height = pixelsFromPoints(size.height);
        image = new ZELImage(width, height, 32, 4, nullptr);
        size_t wanted = image->byteCount();
        size_t available = bitmap ? bitmap->byteCount() : 0;
        if (wanted && available)
            std::memcpy(image->m_data, bitmap->bitmapData(), std::min(wanted, available));
        if (hotSpot)
            *hotSpot = CGPointMake(cursor->hotSpot().x, cursor->hotSpot().y);
    } catch (...) {
        delete image;
        pool->release();
        throw;
    }
    pool->release();
    return image;
}

ZELImage* NSCursorCapture::getCursorImage()
{
    setCursorImage(nullptr);
    CGPoint hotSpot = m_hotSpot;
    ZELImage* image = NSCursorImageToZELImage(&hotSpot);
    setCursorImage(image);
    m_hotSpot = hotSpot;
    return m_pCursorImage;
}

} // namespace ZELCapture
