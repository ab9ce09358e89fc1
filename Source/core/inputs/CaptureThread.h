// The fixed-rate thread of a CursorScreenComposite: once per frame period it
// waits for a free slot of the ring, fills it with the cursor and the screen,
// and hands it to the write thread. A tick whose grab fails hands nothing over
// and fills the same slot again at the next tick.
//
// Runs its own thread (priority 15, round robin); the owner stops and joins it
// (Timer::stop, Thread::join) before releasing it. The composite must outlive it.
#pragma once

#include "core/foundation/Timer.h"

namespace ZELCapture {

class CaptureBufferArray;
class CursorBuffer;
class CursorCapture;
class CursorScreenComposite;
class ScreenCapture;

class CaptureThread : public Timer {
public:
    // Retains the ring, the screen capture and the cursor capture (may be null);
    // the bool and the int are not used. Throws ZELException for a rate below 1.
    CaptureThread(CaptureBufferArray* pCaptureBuffers, ScreenCapture* pScreenCapture, CursorCapture* cursorCapture,
                  float rate, bool option, int value, CursorScreenComposite const* composite);
    ~CaptureThread() override;

    double timerFunc() override;
    void onMissedExecutionsCalculated() override;

protected:
    ScreenCapture* m_pScreenCapture;
    CursorCapture* m_pCursorCapture;
    CaptureBufferArray* m_pCaptureBuffers;
    bool m_bFrameCaptured;
    // The cursor of ticks whose grab failed, until the next frame is captured.
    CursorBuffer* m_pSpareCursor;
    CursorScreenComposite const* m_pComposite;
    // Periods of ticks whose grab failed, added to the next captured frame so
    // that the frames' periods still cover the recording's time.
    uint32_t m_pendingPeriods = 0;
    bool m_tickAborted = false;
};

} // namespace ZELCapture
