// A thread whose body calls timerFunc() once per period on a schedule anchored
// at its start time. A call that overruns is not repeated: the whole periods it
// lasted are counted in m_missedExecutions and the schedule stays on its grid.
//
// timerFunc() and onMissedExecutionsCalculated() run on the timer's thread, one
// after the other. stop() may come from any thread, also before the thread has
// reached its loop; the loop ends after the sleep of the period it was stopped in.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/foundation/Thread.h"
#include "platform/corefoundation/CFTime.h"

class Timer : public Thread {
public:
    // Throws ZELException for a rate below 1 per second (the loop divides by its
    // whole part), such as a frame rate of 0 from the host.
    Timer(float rate, int priority, int policy);
    ~Timer() override = default;

    void run() override;
    virtual void stop();

    // One period's work; returns the tick's time stamp, which the loop ignores.
    virtual double timerFunc() = 0;
    // Told after every tick, also when nothing was missed; reads m_missedExecutions.
    virtual void onMissedExecutionsCalculated() = 0;

protected:
    void willStart() override;

    std::atomic<bool> m_running;
    float m_rate;
    uint32_t m_missedExecutions;
    CFAbsoluteTime m_startTime;
    CFAbsoluteTime m_tickStartTime;
    CFAbsoluteTime m_tickEndTime;
};
