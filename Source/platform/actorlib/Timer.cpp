#include "platform/actorlib/Timer.h"

#include <stdexcept>

namespace ActorLib {

Timer* Timer::createWithMicroseconds(int64_t period)
{
    return new Timer(period);
}

Timer::Timer(int64_t periodMicroseconds) : m_period(periodMicroseconds)
{
    if (periodMicroseconds < 1)
        throw std::invalid_argument("timer period must be at least 1 microsecond");
    setName("timer");
}

void Timer::tick(Clock::time_point)
{
    emit(kTimer);
}

void Timer::run()
{
    bool ticking = false;
    Clock::time_point origin;
    Clock::time_point deadline;
    for (;;) {
        Message message;
        bool got;
        if (ticking) {
            got = queue().popUntil(deadline, &message);
        } else {
            message = nextMessage();
            got = true;
        }
        if (got) {
            if (message.code == kQuit) {
                emit(kQuit);
                return;
            }
            if (message.code == kStart && !ticking) {
                ticking = true;
                origin = Clock::now();
                deadline = origin + m_period;
            }
            continue;
        }
        guarded([this, deadline] { tick(deadline); });
        deadline += m_period;
        Clock::time_point now = Clock::now();
        if (deadline <= now) {
            // Late by a period or more: go on with the next deadline still ahead.
            auto missed = (now - origin) / m_period;
            deadline = origin + (missed + 1) * m_period;
        }
    }
}

} // namespace ActorLib
