// A video input without a device: one black frame for every frame period of
// its frame rate, with display times on the time scale 30000, so a camera
// movie gets a picture track of the right length when there is no camera.
//
// Threads: the Recorder's thread calls the capture operations; the frames
// are delivered to the handler on the input's timer thread (priority 15,
// round-robin where the system allows it). The clock fields are written by
// the Recorder's thread only while the timer thread is not running. Each
// start begins a new recording: the frames and pauses of an earlier one
// are not counted. If the black frame cannot be made, the input fails
// (state 4) and tells its observers on the timer thread.
#pragma once

#include <atomic>

#include "ZELCapture/PlatformTypes.h"
#include "ZELCapture/VideoInput.h"

namespace ZELCapture {

class NullVideoThread;

class NullVideoInput : public VideoInput {
public:
    // Throws ZELException for a frame rate below 1 frame per second (the
    // periods are counted in whole frames per second).
    NullVideoInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel);
    // Stops the timer if it still runs; releases the black frame.
    ~NullVideoInput() override;

    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    int state() const override { return m_state.load(); }
    std::string name() const override { return "NullVideoInput"; }
    bool hasTextData() override { return false; }

    // Timer thread: delivers the frame periods due since the last call as one frame.
    void captureFrame();
    // A new black pixel buffer (the caller releases it) of the input's size and format.
    CVBufferRef createBlackFrame();
    // Frees the bytes of a black frame when its pixel buffer goes.
    static void bufferReleaseCallback(void* refCon, const void* bytes);

    // Frame periods delivered in this recording.
    long long framesSent() const { return m_framesSent.load(); }

private:
    friend class NullVideoThread;
    // The timer thread's failure path (the black frame could not be made).
    void failOnTimerThread();
    // Stops and joins the timer thread if it was started.
    void stopTimer();

    NullVideoThread* m_timer;
    std::atomic<int> m_state;
    double m_startTime;
    double m_pauseStart;
    double m_pausedSeconds;
    std::atomic<long long> m_framesSent;
    CVBufferRef m_blackFrame;
    bool m_timerStarted;
};

} // namespace ZELCapture
