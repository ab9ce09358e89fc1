#include "core/cursor/CustomCursorCapture.h"

#include <cstring>

#include "ZELCapture/ZELException.h"
#include "core/images/CursorBuffer.h"
#include "core/images/ZELImage.h"

namespace ZELCapture {

CustomCursorCapture::CustomCursorCapture(unsigned char* pixels, tagZELImageFormat* format, unsigned int hotSpotX,
                                         unsigned int hotSpotY)
{
    if (!format || format->bytesPerPixel != 4)
        throw ZELException("a custom cursor image needs 4 bytes per pixel");
    if (!pixels && format->width && format->height)
        throw ZELException("a custom cursor image needs its pixels");
    auto* image = new ZELImage(format);
    CursorCapture::setCursorImage(image);
    if (image->byteCount())
        std::memcpy(image->m_data, pixels, image->byteCount());
    m_hotSpot = CGPointMake(CGFloat(hotSpotX), CGFloat(hotSpotY));
}

ZELImage* CustomCursorCapture::getCursorImage() { return m_pCursorImage; }

void CustomCursorCapture::setCursorImage(ZELImage*) {}

void CustomCursorCapture::captureCursor(CursorBuffer* cursor)
{
    cursor->m_position = getLocation();
    cursor->m_changed = cursor->m_cursorId != kCursorId;
    if (!cursor->m_changed)
        return;
    if (cursor->m_created)
        cursor->destroy();
    tagZELImageFormat format;
    m_pCursorImage->getFormat(&format);
    cursor->create(&format);
    m_pCursorImage->blitOnto(cursor);
    cursor->m_hotSpot = m_hotSpot;
    cursor->m_cursorId = kCursorId;
}

} // namespace ZELCapture
