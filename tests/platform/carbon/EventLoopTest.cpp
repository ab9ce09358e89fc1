#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/carbon/CarbonEvents.h"
#include "platform/corefoundation/CFTime.h"

namespace {

class ManualClockScope {
public:
    ManualClockScope() { platform::corefoundation::setClock(&clock); }
    ~ManualClockScope() { platform::corefoundation::setClock(nullptr); }
    platform::corefoundation::ManualClock clock{5000.0};
};

struct TimerLog {
    std::vector<double> firedAt;
    int removeAfter = 0; // remove itself after this many firings (0: never)
};

void recordFiring(EventLoopTimerRef timer, void* data)
{
    auto* log = static_cast<TimerLog*>(data);
    log->firedAt.push_back(CFAbsoluteTimeGetCurrent());
    if (log->removeAfter && int(log->firedAt.size()) == log->removeAfter)
        RemoveEventLoopTimer(timer);
}

} // namespace

TEST(EventLoop, RunsForItsTimeOnTheClock)
{
    ManualClockScope scope;
    EXPECT_EQ(RunCurrentEventLoop(0.5), kEventLoopTimedOutErr);
    EXPECT_NEAR(scope.clock.now(), 5000.5, 0.02);
    EXPECT_EQ(RunCurrentEventLoop(-1.0), kEventLoopTimedOutErr);
    EXPECT_NEAR(scope.clock.now(), 5000.5, 0.02);
}

TEST(EventLoop, PostedCallbacksRunInOrderOnlyWhileTheLoopRuns)
{
    ManualClockScope scope;
    std::vector<int> order;
    EventLoopRef loop = GetCurrentEventLoop();
    EXPECT_EQ(loop, GetCurrentEventLoop());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(platform::carbon::postToEventLoop(loop, [&order, i] { order.push_back(i); }));
    // A callback that posts another: it runs in the same run, after the others.
    platform::carbon::postToEventLoop(loop, [&] { platform::carbon::postToEventLoop(loop, [&] { order.push_back(9); }); });
    EXPECT_TRUE(order.empty());
    RunCurrentEventLoop(0.1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 9}));
}

TEST(EventLoop, TimersFireOnTheManualClock)
{
    ManualClockScope scope;
    EventLoopRef loop = GetCurrentEventLoop();
    TimerLog once, repeating, selfRemoving;
    selfRemoving.removeAfter = 2;
    EventLoopTimerRef onceTimer, repeatingTimer, selfTimer;
    ASSERT_EQ(InstallEventLoopTimer(loop, 0.25, 0, recordFiring, &once, &onceTimer), 0);
    ASSERT_EQ(InstallEventLoopTimer(loop, 0.1, 0.2, recordFiring, &repeating, &repeatingTimer), 0);
    ASSERT_EQ(InstallEventLoopTimer(loop, 0.0, 0.1, recordFiring, &selfRemoving, &selfTimer), 0);

    RunCurrentEventLoop(1.0);
    ASSERT_EQ(once.firedAt.size(), 1u);
    EXPECT_NEAR(once.firedAt[0], 5000.25, 0.011);
    // 0.1, 0.3, 0.5, 0.7, 0.9
    ASSERT_EQ(repeating.firedAt.size(), 5u);
    for (size_t i = 0; i < repeating.firedAt.size(); ++i)
        EXPECT_NEAR(repeating.firedAt[i], 5000.1 + 0.2 * double(i), 0.011) << i;
    EXPECT_EQ(selfRemoving.firedAt.size(), 2u);

    EXPECT_EQ(RemoveEventLoopTimer(repeatingTimer), 0);
    EXPECT_EQ(RemoveEventLoopTimer(onceTimer), 0);
    RunCurrentEventLoop(1.0);
    EXPECT_EQ(repeating.firedAt.size(), 5u);
    EXPECT_EQ(once.firedAt.size(), 1u);
}

TEST(EventLoop, WorkFromAnotherThreadRunsOnTheLoopsThread)
{
    // The real clock: the loop sleeps on its condition variable and must wake.
    EventLoopRef loop = GetCurrentEventLoop();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread poster([&] {
        platform::carbon::postToEventLoop(loop, [&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    CFAbsoluteTime giveUp = CFAbsoluteTimeGetCurrent() + 30.0;
    while (!ran && CFAbsoluteTimeGetCurrent() < giveUp)
        RunCurrentEventLoop(0.05);
    poster.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(EventLoop, TimerInstalledFromAnotherThreadFires)
{
    EventLoopRef loop = GetCurrentEventLoop();
    TimerLog log;
    EventLoopTimerRef timer = nullptr;
    std::thread installer([&] { InstallEventLoopTimer(loop, 0.0, 0, recordFiring, &log, &timer); });
    installer.join();
    CFAbsoluteTime giveUp = CFAbsoluteTimeGetCurrent() + 30.0;
    while (log.firedAt.empty() && CFAbsoluteTimeGetCurrent() < giveUp)
        RunCurrentEventLoop(0.05);
    EXPECT_EQ(log.firedAt.size(), 1u);
    RemoveEventLoopTimer(timer);
}

TEST(EventLoop, PostingToTheLoopOfAnEndedThreadIsRefused)
{
    EventLoopRef other = nullptr;
    std::thread worker([&] { other = GetCurrentEventLoop(); });
    worker.join();
    EXPECT_FALSE(platform::carbon::postToEventLoop(other, [] {}));
    EXPECT_EQ(InstallEventLoopTimer(nullptr, 0, 0, recordFiring, nullptr, nullptr), kEventLoopParamErr);
}
