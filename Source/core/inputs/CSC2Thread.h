// A CursorScreenComposite with a capture thread and a write thread of its own:
// the capture thread fills one slot of the ring per frame period, the write
// thread hands each filled slot to the input's video handler.
//
// The host's thread calls the lifecycle operations. A handler must be set
// before prepareCapture(); the threads live from prepare (or resume) to pause
// or stop. Releasing a running input stops it first.
#pragma once

#include "core/inputs/CursorScreenComposite.h"

namespace ZELCapture {

class CaptureThread;
class WriteThread;

class CSC2Thread : public CursorScreenComposite {
public:
    // A ring of `ringSize` slots in the screen capture's format (frames, and
    // cursor images when there is a cursor capture), attached to the screen capture.
    CSC2Thread(ScreenCapture* screenCapture, CursorCapture* cursorCapture, float frameRate, bool option, int value,
               int ringSize);
    ~CSC2Thread() override;

    // Makes new threads; throws ZELException when no handler is set, while
    // capturing, or when the frame rate is below 1.
    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    int state() const override { return m_state.load(); }
    std::string name() const override { return "CSC2Thread"; }

    virtual CaptureThread* createCaptureThread();
    virtual WriteThread* createWriteThread(CursorScreenComposite* composite);

protected:
    // Ends both threads without losing or repeating a frame: the capture
    // thread first, then the writer once it has written every captured slot.
    void stopCapturing();

    CaptureThread* m_pCaptureThread;
    WriteThread* m_pWriteThread;
    std::atomic<int> m_state;
};

} // namespace ZELCapture
