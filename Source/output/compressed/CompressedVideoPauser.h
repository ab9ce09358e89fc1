// The pause protocol of a compressed-video handler: from pausingCapture on,
// frames are kept (as deep copies) instead of written; pauseCapture writes
// those that lie before the common pause point and drops the rest.
//
// Threads: videoEvent comes on the handler actor's thread, everything else on
// the Recorder's. One mutex covers every operation, so each frame is written
// or kept entirely before or after a pausingCapture, and the held frames are
// written before any frame that arrives behind them.
#pragma once

#include <list>

#include "ZELCapture/PthreadMutex.h"

namespace ZELCapture {

class CompressedCaptureBuffer;
class VideoEventIssuer;

// What the pauser writes through.
class CompressedVideoPauserHandler {
public:
    virtual ~CompressedVideoPauserHandler() = default;
    // Writes one frame and adds its length in seconds to `*secondsRecorded`.
    // The frame stays the caller's.
    virtual void processCompressedVideoEvent(CompressedCaptureBuffer* buffer, double* secondsRecorded) = 0;
};

class CompressedVideoPauser {
public:
    // `handler` is borrowed and must outlive the pauser.
    explicit CompressedVideoPauser(CompressedVideoPauserHandler* handler);
    // Drops any frame still held.
    ~CompressedVideoPauser();
    CompressedVideoPauser(CompressedVideoPauser const&) = delete;
    CompressedVideoPauser& operator=(CompressedVideoPauser const&) = delete;

    // A new recording: 0 s recorded, nothing held.
    void startCapture();
    // Drops what is held; frames that still arrive after it (an input's
    // last frame racing the stop that follows a failure) are dropped too.
    void stopCapture();
    // Starts holding frames; returns the seconds recorded (the argument is not used).
    double pausingCapture(double elapsed);
    // Writes the held frames that begin before `pausePoint`, drops the rest
    // and ends holding, also when a write throws.
    void pauseCapture(double pausePoint);
    // A pause that never reached pauseCapture (it timed out): writes every
    // held frame and ends holding. Returns whether frames were being held.
    bool unpauseCapture();
    // Writes `buffer` through the handler, or keeps a clone of it while
    // holding; `buffer` stays the caller's. Handler exceptions pass on.
    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer);
    // Seconds of the frames held.
    double pauseBufferLength();
    double numSecondsRecorded() const;

private:
    void catchUpCompressedVideo(double pausePoint);
    static double calcCompressedPauseBufferLength(std::list<CompressedCaptureBuffer*>* buffers);
    void dropHeldFrames();
    void endHolding();

    CompressedVideoPauserHandler* m_handler;
    mutable PthreadMutex m_mutex;
    bool m_pausing;
    std::list<CompressedCaptureBuffer*> m_pauseBuffer;
    double m_secondsRecorded;
    bool m_stopped;
};

} // namespace ZELCapture
