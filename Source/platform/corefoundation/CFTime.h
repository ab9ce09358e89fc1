// CFAbsoluteTime: seconds since 2001-01-01 00:00 UTC, read from a monotonic
// clock anchored once to the real-time clock, so that it never jumps backwards
// when the wall clock is set. Tests can put a manual clock in its place.
#pragma once

#include <cstdint>
#include <mutex>

typedef double CFAbsoluteTime;
typedef double CFTimeInterval;

constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent();

namespace platform::corefoundation {

// The source of time for CFAbsoluteTimeGetCurrent and for the framework's
// sleeps. Implementations must be thread-safe.
class Clock {
public:
    virtual ~Clock() = default;
    virtual CFAbsoluteTime now() = 0;
    virtual void sleepMicroseconds(uint64_t microseconds) = 0;
};

// The real clock (the default).
Clock& systemClock();

// Installs `clock` for the whole process (null restores the real clock).
// The clock must outlive every use; tests install it before starting threads.
void setClock(Clock* clock);
Clock& currentClock();

// Sleeps on the current clock; what the framework's loops use in place of usleep.
void sleepMicroseconds(uint64_t microseconds);

// A clock that only moves when told to: a sleep advances it by the time slept
// and returns at once, so timed loops run deterministically and instantly.
class ManualClock : public Clock {
public:
    explicit ManualClock(CFAbsoluteTime start = 1000.0);
    CFAbsoluteTime now() override;
    void sleepMicroseconds(uint64_t microseconds) override;
    void advance(double seconds);
    void set(CFAbsoluteTime time);

private:
    std::mutex m_mutex;
    CFAbsoluteTime m_now;
};

} // namespace platform::corefoundation
