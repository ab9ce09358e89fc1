// A source that takes one sample each time it is polled and writes its samples
// through a handler of its own, driven by a PollingInput.
#pragma once

#include "ZELCapture/Object.h"

namespace ZELCapture {

class CaptureHandler;
class PollerTimeOffsetProvider;

class Poller : public virtual Object {
public:
    ~Poller() override = default;
    // Once, from PollingInput::addPoller; kept, not retained (the input owns the poller).
    virtual void setTimeOffsetProvider(PollerTimeOffsetProvider* provider) = 0;
    // Poll thread, once per period: take one sample and hand it to the write side
    // (may wait while the write side is behind).
    virtual void poll(double rate) = 0;
    // Poll thread, after the polls of every period: the whole periods they took.
    virtual void onMissedPolls(unsigned int missed, double rate) = 0;
    // Write thread, again and again: wait for the next sample and write it;
    // after flushBuffers(), return at once until the poller samples again.
    virtual void write() = 0;
    // Stopping thread, after the poll thread has ended: return once every sample
    // taken before has been written, and release a write() that waits.
    virtual void flushBuffers() = 0;
    // The poller's handler, or null.
    virtual CaptureHandler* captureHandler() = 0;
};

} // namespace ZELCapture
