#include "platform/corefoundation/CFTime.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform::corefoundation {
namespace {

double secondsOf(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class SystemClock final : public Clock {
public:
    // Anchored once: later readings follow the monotonic clock only.
    SystemClock()
        : m_offset(secondsOf(CLOCK_REALTIME) - kCFAbsoluteTimeIntervalSince1970 - secondsOf(CLOCK_MONOTONIC))
    {
    }

    CFAbsoluteTime now() override { return secondsOf(CLOCK_MONOTONIC) + m_offset; }

    void sleepMicroseconds(uint64_t microseconds) override
    {
        timespec ts{time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }

private:
    const double m_offset;
};

std::atomic<Clock*> s_clock{nullptr};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

void setClock(Clock* clock) { s_clock.store(clock); }

Clock& currentClock()
{
    Clock* clock = s_clock.load();
    return clock ? *clock : systemClock();
}

void sleepMicroseconds(uint64_t microseconds) { currentClock().sleepMicroseconds(microseconds); }

ManualClock::ManualClock(CFAbsoluteTime start) : m_now(start) {}

CFAbsoluteTime ManualClock::now()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

void ManualClock::sleepMicroseconds(uint64_t microseconds) { advance(double(microseconds) * 1e-6); }

void ManualClock::advance(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now += seconds;
}

void ManualClock::set(CFAbsoluteTime time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now = time;
}

} // namespace platform::corefoundation

CFAbsoluteTime CFAbsoluteTimeGetCurrent() { return platform::corefoundation::currentClock().now(); }
