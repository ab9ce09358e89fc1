#include "core/foundation/Timer.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "ZELCapture/ZELException.h"

namespace {

// What one scripted tick does on the manual clock.
struct Step {
    double duration = 0;      // timerFunc() lasts this long
    double afterCallback = 0; // onMissedExecutionsCalculated() lasts this long (a late wake-up)
    float newRate = 0;        // timerFunc() sets m_rate to this when non-zero
};

struct Observed {
    double offset;   // m_tickStartTime - m_startTime
    uint32_t missed; // m_missedExecutions when onMissedExecutionsCalculated() ran
};

// Runs its steps, one per tick, and stops itself during the last one. Time
// passes only through the manual clock, so the whole schedule is exact.
// Runs at the normal policy: with the manual clock its loop never really sleeps.
class ScriptedTimer : public Timer {
public:
    ScriptedTimer(float rate, platform::corefoundation::ManualClock& clock, std::vector<Step> steps)
        : Timer(rate, 0, SCHED_OTHER), m_clock(clock), m_steps(std::move(steps))
    {
    }

    double timerFunc() override
    {
        Step const& step = m_steps[m_next];
        m_ticks.push_back({m_tickStartTime - m_startTime, 0});
        m_clock.advance(step.duration);
        if (step.newRate != 0)
            m_rate = step.newRate;
        if (m_next + 1 == m_steps.size())
            stop();
        return m_tickStartTime;
    }

    void onMissedExecutionsCalculated() override
    {
        m_ticks.back().missed = m_missedExecutions;
        m_clock.advance(m_steps[m_next].afterCallback);
        ++m_next;
        ++m_callbacks;
    }

    void restart(std::vector<Step> steps)
    {
        m_steps = std::move(steps);
        m_next = 0;
        m_ticks.clear();
        start();
    }

    float rate() const { return m_rate; }
    double startTime() const { return m_startTime; }
    std::vector<Observed> const& ticks() const { return m_ticks; }
    size_t callbacks() const { return m_callbacks; }

private:
    platform::corefoundation::ManualClock& m_clock;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    size_t m_callbacks = 0;
    std::vector<Observed> m_ticks;
};

class TimerSchedule : public ::testing::Test {
protected:
    void SetUp() override { platform::corefoundation::setClock(&m_clock); }
    void TearDown() override { platform::corefoundation::setClock(nullptr); }
    platform::corefoundation::ManualClock m_clock{1000.0};
};

// Single-precision periods, as the loop computes them.
const double p10 = double(1.0f / 10.0f);
const double p30 = double(1.0f / 30.0f);
const double p2997 = double(1.0f / 29.97f);
const double p15 = double(1.0f / 15.0f);

// The manual clock sleeps in whole microseconds, truncated.
constexpr double kSlack = 2e-6;

struct ScheduleCase {
    const char* name;
    float rate;
    std::vector<Step> steps;
    std::vector<Observed> expected;
    double endOffset; // where the clock stands after the loop ended
};

std::vector<ScheduleCase> scheduleCases()
{
    std::vector<ScheduleCase> cases;
    // 0.25 s at 10/s: two whole periods missed; the next tick is tick 3 of the grid.
    cases.push_back({"OverrunSkipsToTheGrid", 10, {{0.25}, {}, {}}, {{0, 2}, {0.3, 0}, {0.4, 0}}, 0.5});
    cases.push_back({"ShortCallsMissNothing",
                     30,
                     {{0.02}, {0.02}, {0.02}, {0.02}},
                     {{0, 0}, {p30, 0}, {2 * p30, 0}, {3 * p30, 0}},
                     4 * p30});
    // The widened single-precision period (0.1000000015 s) is just above 0.1 s.
    cases.push_back({"PeriodBoundary",
                     10,
                     {{0.1}, {0.1000002}, {}},
                     {{0, 0}, {0.1, 1}, {0.3 - 0.8e-6, 0}},
                     0.4 - 0.8e-6});
    // Only the call's own duration counts: a late wake-up is caught up tick by tick.
    cases.push_back({"LateWakeUpIsNotMissed",
                     10,
                     {{0, 0.25}, {}, {}, {}},
                     {{0, 0}, {0.25, 0}, {0.25, 0}, {0.3, 0}},
                     0.4});
    {
        // 29 ticks p apart, then each second starts afresh on the whole second.
        ScheduleCase c{"FractionalRateRestartsEachSecond", 29.97f, std::vector<Step>(31), {}, 1 + 2 * p2997};
        for (int k = 0; k < 29; ++k)
            c.expected.push_back({k * p2997, 0});
        c.expected.push_back({1.0, 0});
        c.expected.push_back({1 + p2997, 0});
        cases.push_back(c);
    }
    // Rate 10 -> 4 during tick 1: the deadline 0.2 s lies between 4/s grid
    // points 0 and 0.25 s, so the counter is re-based to 0 and ticks follow at 0.25, 0.5.
    cases.push_back({"RateChangeRebasesOnTheNewGrid",
                     10,
                     {{}, {0, 0, 4}, {}, {}, {}},
                     {{0, 0}, {0.1, 0}, {0.2, 0}, {0.25, 0}, {0.5, 0}},
                     0.75});
    // Rate 10 -> 15 during tick 3: the deadline 0.4 s sits just below the 15/s grid
    // point 6 x p15, which becomes the next deadline, so a tick follows at once.
    cases.push_back({"RateChangeOntoAGridPoint",
                     10,
                     {{}, {}, {}, {0, 0, 15}, {}, {}, {}},
                     {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}, {6 * p15, 0}, {7 * p15, 0}},
                     8 * p15});
    // A rate the loop cannot divide by is refused: the timer keeps its own.
    cases.push_back({"UnusableNewRateIsIgnored",
                     10,
                     {{}, {0, 0, 0.5f}, {}, {}},
                     {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}},
                     0.4});
    return cases;
}

TEST_F(TimerSchedule, TicksAndMissedPeriodsFollowTheGrid)
{
    for (ScheduleCase const& c : scheduleCases()) {
        SCOPED_TRACE(c.name);
        ScriptedTimer timer(c.rate, m_clock, c.steps);
        timer.start();
        timer.join();
        ASSERT_EQ(timer.ticks().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(timer.ticks()[i].offset, c.expected[i].offset, kSlack) << "tick " << i;
            EXPECT_EQ(timer.ticks()[i].missed, c.expected[i].missed) << "tick " << i;
        }
        // Stopped during its last call: told once more, and ended after that period's sleep.
        EXPECT_EQ(timer.callbacks(), c.steps.size());
        EXPECT_NEAR(m_clock.now() - timer.startTime(), c.endOffset, kSlack);
    }
}

TEST_F(TimerSchedule, HugeOverrunSaturatesTheMissedCount)
{
    ScriptedTimer timer(60, m_clock, {{1e9}, {}});
    timer.start();
    timer.join();
    ASSERT_EQ(timer.ticks().size(), 2u);
    EXPECT_EQ(timer.ticks()[0].missed, std::numeric_limits<uint32_t>::max());
}

TEST_F(TimerSchedule, RestartAnchorsANewSchedule)
{
    ScriptedTimer timer(10, m_clock, {{0.25}, {}});
    timer.start();
    timer.join();
    double firstStart = timer.startTime();

    m_clock.advance(5.123);
    timer.restart({{}, {}, {}});
    timer.join();
    EXPECT_NEAR(timer.startTime() - firstStart, 0.4 + 5.123, kSlack);
    ASSERT_EQ(timer.ticks().size(), 3u);
    // k starts again at 0: no trace of the first run's overrun.
    EXPECT_NEAR(timer.ticks()[1].offset, 0.1, kSlack);
    EXPECT_NEAR(timer.ticks()[2].offset, 0.2, kSlack);
}

TEST(Timer, RefusesRatesItCannotRun)
{
    platform::corefoundation::ManualClock clock;
    for (float rate : {0.0f, 0.5f, 0.999f, -30.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_THROW(ScriptedTimer(rate, clock, {}), ZELException) << rate;
    EXPECT_NO_THROW(ScriptedTimer(1.0f, clock, {}));
}

// Ticks on the real clock until stopped.
class FreeRunningTimer : public Timer {
public:
    explicit FreeRunningTimer(float rate) : Timer(rate, kDefaultPriority, kDefaultPolicy) {}
    double timerFunc() override
    {
        ++ticks;
        return CFAbsoluteTimeGetCurrent();
    }
    void onMissedExecutionsCalculated() override {}
    std::atomic<int> ticks{0};
};

TEST(Timer, StopRightAfterStartNeverHangs)
{
    FreeRunningTimer timer(1000);
    for (int i = 0; i < 1000; ++i) {
        int before = timer.ticks.load();
        CFAbsoluteTime began = CFAbsoluteTimeGetCurrent();
        timer.start();
        timer.stop();
        timer.join();
        double lasted = CFAbsoluteTimeGetCurrent() - began;
        // The loop ends within the period it was stopped in: it can never have
        // ticked more often than the periods that passed before the join returned.
        int ran = timer.ticks.load() - before;
        ASSERT_LE(ran, int(lasted * 1000) + 1) << "run " << i << " lasted " << lasted << " s";
    }
}

} // namespace
