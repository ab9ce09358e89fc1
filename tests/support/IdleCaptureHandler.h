// The control side of a capture handler, doing nothing, for test handlers
// that only look at the events they are given.
#pragma once

#include "ZELCapture/CaptureHandler.h"

namespace zeltest {

// `Handler` is one of the handler interfaces (VideoCaptureHandler, ...); the
// derived double adds the event calls and may override any control it counts.
template <class Handler>
class IdleCaptureHandler : public Handler {
public:
    void startCapture() override {}
    void stoppingCapture() override {}
    void stopCapture() override {}
    double pausingCapture(double) override { return 0; }
    void pauseCapture(double) override {}
    void unpauseCapture() override {}
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override { return 0; }
    double minSecondsRecorded() const override { return 0; }
    double pauseBufferLength() override { return 0; }
};

} // namespace zeltest
