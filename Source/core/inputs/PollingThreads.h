// The two threads of a PollingInput. Both share the input's poller list by
// pointer; it does not change while they exist.
#pragma once

#include <atomic>
#include <vector>

#include "core/foundation/Thread.h"
#include "core/foundation/Timer.h"

namespace ZELCapture {

class Poller;

// Polls every poller once per period, then tells each how many periods the polls took.
class PollingThread : public Timer {
public:
    PollingThread(float rate, std::vector<Poller*>* pollers);
    double timerFunc() override;
    void onMissedExecutionsCalculated() override;

private:
    std::vector<Poller*>* m_pollers;
};

// Calls write() on every poller in turn until told to stop; the flag is tested
// after each complete pass, and is raised before the thread exists so a stop
// right after the start is never lost.
class PollWriteThread : public Thread {
public:
    explicit PollWriteThread(std::vector<Poller*>* pollers);
    void run() override;
    bool running() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

private:
    std::vector<Poller*>* m_pollers;
    std::atomic<bool> m_running;
};

} // namespace ZELCapture
