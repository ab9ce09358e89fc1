// A video input that records a screen capture and, optionally, a cursor
// capture over a ring of capture slots, with two flags that tell its capture
// and write threads to go on. Subclasses provide the threads (CSC2Thread).
//
// The host's thread constructs it, sets its handler (VideoInput::setCaptureHandler)
// before preparing it, and calls the lifecycle operations; the flags are read
// by the input's own threads once per frame.
#pragma once

#include <atomic>

#include "ZELCapture/VideoInput.h"

namespace ZELCapture {

class CaptureBufferArray;
class CursorCapture;
class MouseLocationCapture;
class ScreenCapture;

class CursorScreenComposite : public VideoInput {
public:
    // Retains both captures (`cursorCapture` may be null) and gives them one
    // new mouse-location capture. The bool and the int are kept for the
    // capture thread, which does not use them.
    CursorScreenComposite(ScreenCapture* screenCapture, CursorCapture* cursorCapture, float frameRate,
                          bool option, int value);
    ~CursorScreenComposite() override;

    void stopCapture() override {}
    bool hasTextData() override { return false; }
    bool isFlipped() override;

    bool keepCapturing() const { return m_bKeepCapturing.load(); }
    void setKeepCapturing(bool keep) { m_bKeepCapturing.store(keep); }
    bool keepWriting() const { return m_bKeepWriting.load(); }
    void setKeepWriting(bool keep) { m_bKeepWriting.store(keep); }

    CaptureBufferArray* captureBuffers() const { return m_pCaptureBuffers; }
    ScreenCapture* screenCapture() const { return m_pScreenCapture; }
    CursorCapture* cursorCapture() const { return m_pCursorCapture; }
    VideoCaptureHandler* captureHandler() const { return m_captureHandler; }

protected:
    // Retains the ring; called once, by the subclass's constructor.
    void setCaptureBuffers(CaptureBufferArray* buffers);

    MouseLocationCapture* m_pMouseLocationCapture;
    ScreenCapture* m_pScreenCapture;
    CursorCapture* m_pCursorCapture;
    bool m_option;
    int m_value;
    std::atomic<bool> m_bKeepCapturing;
    std::atomic<bool> m_bKeepWriting;
    CaptureBufferArray* m_pCaptureBuffers;
};

} // namespace ZELCapture
