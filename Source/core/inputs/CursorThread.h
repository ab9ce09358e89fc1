// The fixed-rate thread of a CursorInput: once per period it captures the
// cursor into the input's one slot and gives the slot to the input's cursor
// handler. The slot is written and read on this thread only.
//
// Runs its own thread (priority 15, round robin). It keeps a plain pointer to
// its input, which owns it and stops and joins it before going away.
#pragma once

#include "core/foundation/Timer.h"

namespace ZELCapture {
class CaptureBuffer;
class CursorCapture;
class CursorCaptureHandler;
class CursorInput;
class ScreenCapture;
} // namespace ZELCapture

class CursorThread : public Timer {
public:
    // Retains the slot (which must have a cursor image), the cursor capture,
    // the handler and the screen capture; `pMaster` must outlive the thread.
    // Throws ZELException for a rate below 1.
    CursorThread(ZELCapture::CaptureBuffer* pCaptureBuffer, ZELCapture::CursorCapture* pCursorCapture,
                 ZELCapture::CursorCaptureHandler* pCaptureHandler, float rate, ZELCapture::CursorInput* pMaster,
                 ZELCapture::ScreenCapture* pScreenCapture);
    ~CursorThread() override;

    double timerFunc() override;
    void onMissedExecutionsCalculated() override;

protected:
    ZELCapture::CursorCapture* m_pCursorCapture;
    ZELCapture::CaptureBuffer* m_pCaptureBuffer;
    ZELCapture::CursorCaptureHandler* m_pCaptureHandler;
    ZELCapture::CursorInput* m_pMaster;
    ZELCapture::ScreenCapture* m_pScreenCapture;
};
