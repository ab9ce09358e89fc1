#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/actorlib/ActorLib.h"

using namespace ActorLib;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

void send(MessageReceiver* target, int code)
{
    Message message(nullptr, code);
    target->receive(&message);
}

// Counts ticks and sees the final 'quit' the timer passes on.
class TickCounter : public SimpleActor {
public:
    std::atomic<int> ticks{0};
    bool sawQuit = false;

protected:
    void handleMessage(Message* message) override
    {
        if (message->code == 1)
            ++ticks;
    }
    void quit() override { sawQuit = true; }
};

// A timer that records each tick's deadline and can be made late once.
class RecordingTimer : public Timer {
public:
    explicit RecordingTimer(int64_t period) : Timer(period) {}
    std::mutex mutex;
    std::vector<SteadyClock::time_point> deadlines;
    std::vector<SteadyClock::time_point> emitted;
    std::chrono::milliseconds lateOnFirstTick{0};

protected:
    void tick(SteadyClock::time_point deadline) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            deadlines.push_back(deadline);
            if (deadlines.size() == 1 && lateOnFirstTick.count() > 0)
                std::this_thread::sleep_for(lateOnFirstTick);
            emitted.push_back(SteadyClock::now());
        }
        Timer::tick(deadline);
    }
};

TEST(ActorLibTimer, TicksAtOneHundredHertzOnlyAfterStart)
{
    TickCounter counter;
    RecordingTimer timer(10000);
    timer.addListener(kTimer, &counter, 1);
    timer.addListener(kQuit, &counter, kQuit);
    counter.start();
    timer.start();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counter.ticks, 0) << "ticks before 'strt'";

    auto started = SteadyClock::now();
    send(&timer, kStart);
    std::this_thread::sleep_for(500ms);
    send(&timer, kQuit);
    timer.join();
    auto elapsed = SteadyClock::now() - started;
    counter.join();

    EXPECT_TRUE(counter.sawQuit);
    // Deadlines are absolute, so there can never be more ticks than periods passed;
    // a loaded machine may skip some, so the lower bound is loose.
    const int periods = static_cast<int>(elapsed / 10ms);
    EXPECT_LE(counter.ticks, periods);
    EXPECT_GE(counter.ticks, 10);
    std::lock_guard<std::mutex> lock(timer.mutex);
    // Every tick stands on the period grid, each on a later deadline than the
    // one before (a loaded machine may skip some), never before its deadline.
    for (size_t i = 0; i < timer.deadlines.size(); ++i) {
        EXPECT_EQ((timer.deadlines[i] - timer.deadlines[0]) % 10ms, 0ms) << i;
        if (i > 0) {
            EXPECT_GT(timer.deadlines[i], timer.deadlines[i - 1]) << i;
        }
        EXPECT_GE(timer.emitted[i], timer.deadlines[i]) << "tick before its deadline";
    }
}

TEST(ActorLibTimer, MissedDeadlinesAreSkippedNotBurst)
{
    TickCounter counter;
    RecordingTimer timer(10000);
    timer.lateOnFirstTick = 55ms;
    timer.addListener(kTimer, &counter, 1);
    counter.start();
    timer.start();
    send(&timer, kStart);
    while (counter.ticks < 4)
        std::this_thread::sleep_for(5ms);
    send(&timer, kQuit);
    timer.join();
    send(&counter, kQuit);
    counter.join();

    std::lock_guard<std::mutex> lock(timer.mutex);
    ASSERT_GE(timer.deadlines.size(), 2u);
    // The first tick ended at least 55 ms after its deadline: the next deadline
    // lies beyond that moment, still on the period grid.
    EXPECT_GE(timer.deadlines[1], timer.emitted[0]);
    EXPECT_GE(timer.deadlines[1] - timer.deadlines[0], 50ms);
    EXPECT_EQ((timer.deadlines[1] - timer.deadlines[0]) % 10ms, 0ms);
}

TEST(ActorLibTimer, QuitWakesALongPeriodTimerAtOnce)
{
    TickCounter counter;
    Timer* timer = Timer::createWithMicroseconds(1000000);
    timer->addListener(kTimer, &counter, 1);
    timer->addListener(kQuit, &counter, kQuit);
    counter.start();
    timer->start();
    send(timer, kStart);
    std::this_thread::sleep_for(20ms);
    send(timer, kQuit);
    timer->join();
    // A timer that slept out its period would have ticked once before quitting.
    EXPECT_EQ(counter.ticks, 0);
    counter.join();
    EXPECT_TRUE(counter.sawQuit);
    delete timer;
}

TEST(ActorLibTimer, QuitBeforeStartStillEndsAndPassesQuitOn)
{
    TickCounter counter;
    Timer timer(1000);
    timer.addListener(kQuit, &counter, kQuit);
    counter.start();
    timer.start();
    send(&timer, kQuit);
    timer.join();
    counter.join();
    EXPECT_TRUE(counter.sawQuit);
    EXPECT_EQ(counter.ticks, 0);
}

TEST(ActorLibTimer, PeriodBelowOneMicrosecondIsRefused)
{
    EXPECT_THROW(Timer(0), std::invalid_argument);
    EXPECT_THROW(Timer::createWithMicroseconds(-5), std::invalid_argument);
    EXPECT_EQ(Timer(33333).periodMicroseconds(), 33333);
}

} // namespace
