// The screen and the cursor as a poller: the PollingInput's poll thread fills
// one of two capture slots per period and its write thread hands each slot to
// a video handler, with this poller as the frames' VideoEventIssuer.
//
// poll and onMissedPolls run on the poll thread, write on the write thread,
// flushBuffers on the stopping thread; the rest on the set-up thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZELCapture/Poller.h"
#include "ZELCapture/VideoEventIssuer.h"

namespace ZELCapture {

class CaptureBufferArray;
class CursorCapture;
class ScreenCapture;
class VideoCaptureHandler;

class CSCPoller : public Poller, public VideoEventIssuer {
public:
    // Retains both captures (`cursorCapture` may be null) and makes the ring of
    // two slots in the screen capture's format; the four values are what the
    // poller reports as a VideoEventIssuer.
    CSCPoller(ScreenCapture* screenCapture, CursorCapture* cursorCapture, tagZELRect rect, unsigned int frameRate,
              uint32_t pixelFormat, unsigned int bytesPerPixel);
    ~CSCPoller() override;

    // Once, before the polling input starts; retains `handler` and registers
    // this poller with it. A second handler or a null one is an assertion.
    void setCaptureHandler(VideoCaptureHandler* handler);

    // Frames are stamped with the plain current time: nothing is kept.
    void setTimeOffsetProvider(PollerTimeOffsetProvider*) override {}
    void poll(double rate) override;
    void onMissedPolls(unsigned int missed, double rate) override;
    void write() override;
    void flushBuffers() override;
    CaptureHandler* captureHandler() override;

    bool isFlipped() override;
    tagZELRect getRect() override { return m_rect; }
    unsigned int getFrameRate() override { return m_frameRate; }
    uint32_t getPixelFormat() override { return m_pixelFormat; }
    unsigned int getBytesPerPixel() override { return m_bytesPerPixel; }

    CaptureBufferArray* captureBuffers() const { return m_pCaptureBuffers; }

protected:
    ScreenCapture* m_pScreenCapture;
    CursorCapture* m_pCursorCapture;
    CaptureBufferArray* m_pCaptureBuffers;
    VideoCaptureHandler* m_captureHandler;
    tagZELRect m_rect;
    unsigned int m_frameRate;
    uint32_t m_pixelFormat;
    unsigned int m_bytesPerPixel;
    // Set by flushBuffers: every slot is marked captured without a frame, and
    // write() returns at once until poll() starts afresh on a reset ring.
    std::atomic<bool> m_flushed;
};

} // namespace ZELCapture
