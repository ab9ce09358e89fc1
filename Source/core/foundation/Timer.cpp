#include "core/foundation/Timer.h"

#include <cmath>
#include <limits>
#include <string>

#include "ZELCapture/ZELException.h"

namespace {

bool usableRate(float rate) { return rate >= 1.0f && std::isfinite(rate); }

// Seconds from the start time to tick k: whole seconds of n ticks each, then p apart.
double offsetOfTick(int64_t k, int64_t n, double p) { return double(k / n) + double(k % n) * p; }

// Whole periods a call lasted, truncated toward zero; saturates instead of overflowing.
uint32_t wholePeriods(double seconds, double p)
{
    double periods = seconds / p;
    if (!(periods > 0))
        return 0;
    if (periods >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(periods);
}

} // namespace

Timer::Timer(float rate, int priority, int policy)
    : Thread(priority, policy),
      m_running(false),
      m_rate(rate),
      m_missedExecutions(0),
      m_startTime(0),
      m_tickStartTime(0),
      m_tickEndTime(0)
{
    if (!usableRate(rate))
        throw ZELException("Timer rate must be at least 1 per second, got " + std::to_string(rate));
}

// Raised before the thread exists, so a stop() issued right after start() is never lost.
void Timer::willStart() { m_running = true; }

void Timer::stop() { m_running = false; }

void Timer::run()
{
    m_startTime = CFAbsoluteTimeGetCurrent();
    if (!m_running)
        return;

    float r = m_rate;
    // 64 bits so that a huge missed count cannot overflow the counter.
    int64_t k = 0;
    for (;;) {
        m_tickStartTime = CFAbsoluteTimeGetCurrent();
        timerFunc();
        m_tickEndTime = CFAbsoluteTimeGetCurrent();

        double p = double(1.0f / r);
        m_missedExecutions = wholePeriods(m_tickEndTime - m_tickStartTime, p);
        onMissedExecutionsCalculated();

        CFAbsoluteTime t = CFAbsoluteTimeGetCurrent();
        k += int64_t(m_missedExecutions) + 1;
        int64_t n = int64_t(r);
        CFAbsoluteTime deadline = m_startTime + offsetOfTick(k, n, p);
        if (deadline - t > 0)
            platform::corefoundation::sleepMicroseconds(uint64_t((deadline - t) * 1e6));

        if (!(m_rate == r)) {
            // A subclass changed the rate: put the counter on the new rate's grid,
            // anchored at the same start time. A rate the loop cannot run at is refused.
            if (!usableRate(m_rate)) {
                m_rate = r;
            } else {
                float r2 = m_rate;
                double p2 = double(1.0f / r2);
                int64_t n2 = int64_t(r2);
                k = int64_t((deadline - m_startTime) / r2);
                while (deadline > m_startTime + offsetOfTick(k + 1, n2, p2))
                    ++k;
            }
        }
        r = m_rate;
        if (!m_running)
            return;
    }
}
