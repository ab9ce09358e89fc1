// A source of the cursor image and hot spot, holding the mouse-location source
// it reads positions from. One thread uses a capture at a time: the cursor
// actor for getCursorImage(), the screen capture thread for getLocation() and
// captureCursor().
#pragma once

#include "ZELCapture/Object.h"
#include "platform/coregraphics/CGGeometry.h"

class ZELImage;

namespace ZELCapture {

class CursorBuffer;
class MouseLocationCapture;

class CursorCapture : public virtual Object {
public:
    CursorCapture();
    // Releases the image and the mouse-location capture.
    ~CursorCapture() override;

    // The current cursor image. It belongs to the capture (take no reference)
    // and stays valid until the next call or the capture's end; null when the
    // system gave none.
    virtual ZELImage* getCursorImage() = 0;
    // Fills `cursor` with the image, position and hot spot.
    virtual void captureCursor(CursorBuffer* cursor) = 0;

    // Retains `capture` (not null) and releases the one it replaces.
    void setMouseLocationCapture(MouseLocationCapture* capture);
    MouseLocationCapture* mouseLocationCapture() const { return m_pMouseLocationCapture; }
    // Reads the mouse afresh; a mouse-location capture must be set (assertion).
    CGPoint getLocation();
    // In image pixels, x from the left and y from the top.
    CGPoint getHotSpot() const { return m_hotSpot; }
    void transform() {}

protected:
    // Replaces the held image (retaining the new one, releasing the old).
    void setCursorImage(ZELImage* image);

    ZELImage* m_pCursorImage;
    MouseLocationCapture* m_pMouseLocationCapture;
    CGPoint m_hotSpot;
};

} // namespace ZELCapture
