// The input that drives a list of pollers: one fixed-rate poll thread polls
// every poller once per period, one write thread lets each write its samples,
// so sampling never waits for a file. It keeps the time spent paused and
// offers it to its pollers, so stamps count recording time without the pauses.
#pragma once

#include <vector>

#include "ZELCapture/MediaInput.h"
#include "ZELCapture/PollerTimeOffsetProvider.h"

namespace ZELCapture {

class Poller;
class PollingThread;
class PollWriteThread;

class PollingInput : public MediaInput, public PollerTimeOffsetProvider {
public:
    // Polls per second; a rate below 1 (a frame rate of 0) throws ZELException.
    explicit PollingInput(double rate);
    // Releases the pollers and any thread still held; stop the input first.
    ~PollingInput() override;

    // Retains the poller and gives it this input as its offset provider. Set-up
    // thread, before prepareCapture(). Every poller must fill one slot on every
    // poll (also when it has nothing to record): the write thread waits on each
    // poller in turn, so one that skips a poll holds up the others' records.
    void addPoller(Poller* poller);

    // Host's thread (through the Recorder).
    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override;
    int state() const override { return m_state; }
    std::string name() const override { return "PollingInput"; }
    // The paused seconds of this recording; read by the pollers on the poll thread.
    double offset() const override { return m_pausedTime; }

private:
    PollingThread* m_pollThread;
    PollWriteThread* m_writeThread;
    std::vector<Poller*> m_pollers;
    double m_rate;
    int m_state;
    double m_pausedTime;
    double m_lastPauseTime;
};

} // namespace ZELCapture
