// An origin that keeps an area of fixed size centred on the mouse and inside
// the bounds' size. Needs a mouse-location capture (setMouseLocationCapture)
// before its first position is asked for; used on the grabbing thread.
// Offered to the host; the framework builds none.
#pragma once

#include "ZELCapture/ZELRect.h"
#include "core/position/CapturePosition.h"

namespace ZELCapture {

class FollowCursorPosition : public CapturePosition {
public:
    // Only the bounds' width and height are used.
    FollowCursorPosition(tagZELRect bounds, int width, int height);
    ~FollowCursorPosition() override = default;

    // update(), then the origin (the position callback is not consulted).
    void getPosition(double* x, double* y) override;
    // update(), then the origin truncated toward zero.
    void getPosition(int* x, int* y) override;
    // Recomputes the origin from the mouse location last read by the capture.
    virtual void update();

protected:
    tagZELRect m_bounds;
    int m_width;
    int m_height;
};

} // namespace ZELCapture
