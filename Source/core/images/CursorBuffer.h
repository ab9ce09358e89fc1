// A cursor image with where it is, its hot spot, its identity and whether it
// is shown. Used by one thread at a time (capture slots hand it over).
#pragma once

#include <cstdint>

#include "core/images/ZELImage.h"
#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

class CapturePosition;

class CursorBuffer : public ZELImage {
public:
    // No pixels yet, then reset().
    CursorBuffer();
    // Owned zeroed pixels, then reset().
    explicit CursorBuffer(tagZELImageFormat const* format);
    CursorBuffer(unsigned int width, unsigned int height, uint32_t pixelFormat, unsigned int bytesPerPixel);
    // Own pixels, no views, all cursor fields copied.
    CursorBuffer(CursorBuffer const& other);
    ~CursorBuffer() override;

    // A copy with a reference count of 0 (the caller takes it).
    CursorBuffer* clone() const;
    // Unchanged, needs drawing, position, hot spot and identity 0, visibility
    // from CGCursorIsVisible. The image stays.
    void reset();
    // Re-formats `target` to this image and copies pixels, position, hot spot,
    // changed flag, identity and visibility; the target keeps its m_needsDrawing.
    void copyTo(CursorBuffer* target) const;
    // Subtracts the origin's position from m_position.
    void makeRelativeToOrigin(CapturePosition* origin);
    // m_position.y becomes height - y (the hot spot is not flipped).
    void switchYOrientation(float height);

    bool m_changed;      // the image differs from the one delivered before
    bool m_needsDrawing; // the system has not drawn the cursor into the frame
    CGPoint m_position;  // screen coordinates until a screen capture converts it
    CGPoint m_hotSpot;   // in image pixels, from the top-left corner
    uint32_t m_cursorId; // identity of the image
    bool m_visible;
};

} // namespace ZELCapture
