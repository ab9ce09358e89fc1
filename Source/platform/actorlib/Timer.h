// A periodic timer actor: after 'strt' it emits 'timr' on absolute monotonic
// deadlines one period apart (missed deadlines are skipped, never made up in a
// burst); 'quit' wakes it at once, and it emits 'quit' and ends.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/actorlib/Actor.h"

namespace ActorLib {

class Timer : public Actor {
public:
    using Clock = std::chrono::steady_clock;

    // A new, unstarted timer owned by the caller; a period below 1 µs throws std::invalid_argument.
    static Timer* createWithMicroseconds(int64_t period);
    explicit Timer(int64_t periodMicroseconds);
    ~Timer() override = default;

    int64_t periodMicroseconds() const { return m_period.count(); }

    void run() override;

protected:
    // On the timer's thread at each tick, with the deadline it stands for.
    virtual void tick(Clock::time_point deadline);

private:
    std::chrono::microseconds m_period;
};

} // namespace ActorLib
