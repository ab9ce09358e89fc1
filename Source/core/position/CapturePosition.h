// The origin of the capture area in global display coordinates: fixed, or
// asked of a host callback at every grab. The callback runs on the grabbing
// thread (and once on the constructing thread of a screen capture).
#pragma once

#include "ZELCapture/Position.h"

namespace ZELCapture {

class MouseLocationCapture;

class CapturePosition : public Position {
public:
    typedef void (*PositionCallback)(double* x, double* y, void* context);

    CapturePosition();
    CapturePosition(double x, double y);
    // Releases the mouse-location capture.
    ~CapturePosition() override;

    // The callback's answer, else the fixed origin.
    void getPosition(double* x, double* y) override;
    // The same truncated toward zero.
    void getPosition(int* x, int* y) override;
    // `context` is handed back to `callback`; a null callback returns to the fixed origin.
    virtual void setPositionCallback(PositionCallback callback, void* context);
    // Retains `capture` and releases the one it replaces.
    virtual void setMouseLocationCapture(MouseLocationCapture* capture);
    MouseLocationCapture* mouseLocationCapture() const { return m_pMouseLocationCapture; }

protected:
    MouseLocationCapture* m_pMouseLocationCapture;
    PositionCallback m_positionCallback;
    void* m_positionCallbackContext;
};

} // namespace ZELCapture
