// An input that records only the cursor: its CursorThread captures the cursor
// into one slot per period and gives it to a CursorCaptureHandler. The thread
// runs from prepare (started by startCapture) to stop, through pauses.
//
// The host's thread constructs it, sets the handler and calls the lifecycle
// operations. Subclasses provide getCaptureHandlers, state and name.
#pragma once

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/MediaInput.h"

class CursorThread;

namespace ZELCapture {

class CaptureBuffer;
class CursorCapture;
class CursorInput;
class MouseLocationCapture;
class ScreenCapture;

// The handler a CursorInput feeds; the framework implements none.
class CursorCaptureHandler : public virtual CaptureHandler {
public:
    // On the cursor thread, once per period; the slot stays the input's.
    virtual void cursorEvent(CursorInput* input, CaptureBuffer* buffer) = 0;
};

class CursorInput : public MediaInput {
public:
    // Retains both captures (required) and gives the cursor capture a new
    // mouse-location capture; `rate` is cursor samples per second.
    CursorInput(CursorCapture* cursorCapture, float rate, ScreenCapture* screenCapture);
    // Stops a cursor thread that is still running, then releases everything.
    ~CursorInput() override;

    // Retains `handler` and releases the one it replaces; null throws
    // ZELException and keeps the handler.
    void setCaptureHandler(CursorCaptureHandler* handler);
    CursorCaptureHandler* captureHandler() const { return m_captureHandler; }

    // Makes a new cursor thread. Throws ZELException without a handler, while
    // the thread of an earlier prepare runs, or for a rate below 1.
    void prepareCapture() override;
    void startCapture() override;
    // The cursor thread goes on through a pause.
    void pauseCapture() override {}
    void unpauseCapture() override {}
    void stopCapture() override;

protected:
    CursorThread* m_pCursorThread;
    bool m_threadStarted;
    ScreenCapture* m_pScreenCapture;
    CursorCapture* m_pCursorCapture;
    CaptureBuffer* m_pCursorCaptureBuffer;
    MouseLocationCapture* m_pMouseLocationCapture;
    float m_rate;
    CursorCaptureHandler* m_captureHandler;
};

} // namespace ZELCapture
