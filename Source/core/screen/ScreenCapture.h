// The screen source the screen inputs hold: the capture area (its origin from a
// CapturePosition, read again before every grab), the display chosen at
// construction and the frame format; grabs rectangles of the area into a
// frame's memory through the screen grabber and puts a slot's cursor into frame
// coordinates. Built on the host's thread; grabs come from one capture thread.
#pragma once

#include "ZELCapture/Object.h"
#include "ZELCapture/ZELRect.h"
#include "core/foundation/ImageFormat.h"
#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

class CaptureBufferArray;
class CapturePosition;
class CursorBuffer;
class FrameBuffer;

class ScreenCapture : public virtual Object {
public:
    // Copies the format, retains `pCaptureOrigin` (required) for the capture's
    // life, chooses the display showing the area and sets the grabber up for it:
    // the most recently built capture decides the process's grab display.
    // Throws SetupException when no X display can be used.
    ScreenCapture(tagZELImageFormat* format, CapturePosition* pCaptureOrigin);
    // No origin, no format: grabs nothing. Offered to the host; unused here.
    ScreenCapture();
    ~ScreenCapture() override;

    // Grabs what changed into the frame and sets its dirty rectangles.
    virtual void captureDirtyArea(FrameBuffer* frame) = 0;
    // Grabs one frame; true when it was grabbed.
    virtual bool captureFrame(FrameBuffer* frame) = 0;
    // The step before a grab (nothing here).
    virtual void prepCaptureFrame(FrameBuffer* frame);
    // Hands the capture the ring of slots it fills (nothing here).
    virtual void attachToCaptureBufferArray(CaptureBufferArray* buffers);
    // Makes the cursor's position relative to the area and matches the cursor
    // image to the frame's row order.
    virtual void manipulateMouse(CursorBuffer* cursor);
    // True when frames hold the bottom row of the area first.
    virtual bool isFlipped();

    // (0, 0, format width, format height): the area in frame coordinates.
    tagZELRect getArea();
    // The frame format given to the constructor.
    tagZELImageFormat getFormat() const { return m_format; }
    // The origin of the area (null for a capture made without one).
    CapturePosition* getOrigin() const { return m_pOrigin; }
    // Moves the area to the origin's current position, then grabs the part of
    // `rect` (global coordinates) inside it into `buffer`, the frame memory.
    void captureScreenRectToBuffer(unsigned char* buffer, CGRect const& rect);
    // The same for the whole area at the origin's current position.
    void captureScreenRectToBuffer(unsigned char* buffer);
    // Grabs `frameRect`, given in frame coordinates (row 0 first in memory,
    // as the frame's dirty rectangles are), of the area at the origin's
    // current position into `buffer`, the frame memory. Capture thread only.
    virtual void captureFrameRectToBuffer(unsigned char* buffer, CGRect const& frameRect);

protected:
    // Reads the origin's position into m_captureRect (no origin: it stays).
    // Captures whose area other threads read override it to write under their lock.
    virtual void refreshOrigin();
    // Grabs the part of `rect` in the current area, without moving the area.
    void grabInsideArea(unsigned char* buffer, CGRect const& rect);
    CGRect areaRect() const;

    tagZELRect m_captureRect;
    CGRect m_displayBounds;
    tagZELImageFormat m_format;
    CapturePosition* m_pOrigin;
};

} // namespace ZELCapture
