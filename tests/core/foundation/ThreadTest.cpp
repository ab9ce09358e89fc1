#include "core/foundation/Thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "ZELCapture/ZELException.h"

namespace {

class RecordingThread : public Thread {
public:
    RecordingThread(int priority, int policy) : Thread(priority, policy) {}
    void run() override
    {
        policy = Thread::getCurrentPthreadPolicy();
        priority = Thread::getCurrentPthreadPriority();
        ++runs;
        if (throwInRun)
            throw std::runtime_error("device vanished");
    }
    void cleanup() override { ++cleanups; }

    bool throwInRun = false;
    std::atomic<int> runs{0};
    std::atomic<int> cleanups{0};
    int policy = -1;
    int priority = -1;
};

TEST(Thread, JoinWithoutStartReturns)
{
    RecordingThread thread(0, SCHED_OTHER);
    thread.join();
    thread.join();
    EXPECT_EQ(thread.runs.load(), 0);
}

TEST(Thread, RunsBodyThenCleanupAndCanStartAgain)
{
    RecordingThread thread(0, SCHED_OTHER);
    thread.start();
    thread.join();
    thread.join(); // a second join is harmless
    thread.start();
    thread.join();
    EXPECT_EQ(thread.runs.load(), 2);
    EXPECT_EQ(thread.cleanups.load(), 2);
}

TEST(Thread, ExceptionInBodyEndsOnlyTheThread)
{
    RecordingThread thread(0, SCHED_OTHER);
    thread.throwInRun = true;
    thread.start();
    thread.join();
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.cleanups.load(), 1);
}

TEST(Thread, StartsWithItsPriorityAndPolicyWhereAllowed)
{
    RecordingThread thread(Thread::kDefaultPriority, Thread::kDefaultPolicy);
    thread.start();
    thread.join();
    ASSERT_EQ(thread.runs.load(), 1);
    if (thread.policy != SCHED_RR)
        GTEST_SKIP() << "the round-robin policy is refused to this user; the thread ran at policy " << thread.policy;
    EXPECT_EQ(thread.priority, 15);
}

TEST(Thread, SchedulingCallsActOnTheCallingThread)
{
    std::thread worker([] {
        sched_param param{};
        param.sched_priority = 10;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
            return; // unprivileged: nothing to look at
        EXPECT_EQ(Thread::getCurrentPthreadPolicy(), SCHED_RR);
        EXPECT_EQ(Thread::getCurrentMaxPthreadPriority(), sched_get_priority_max(SCHED_RR));
        EXPECT_EQ(Thread::getCurrentMinPthreadPriority(), sched_get_priority_min(SCHED_RR));
        Thread::setCurrentPthreadPriority(20);
        EXPECT_EQ(Thread::getCurrentPthreadPriority(), 20);
        EXPECT_EQ(Thread::getCurrentPthreadPolicy(), SCHED_RR);
    });
    worker.join();
    EXPECT_EQ(Thread::getCurrentPthreadPolicy(), SCHED_OTHER);
}

TEST(Thread, MachPrecedenceIsKeptPerThread)
{
    Thread::setCurrentMachThreadPrecedence(7);
    EXPECT_EQ(Thread::getCurrentMachThreadPrecedence(), 7);
    int other = -1;
    std::thread worker([&] { other = Thread::getCurrentMachThreadPrecedence(); });
    worker.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(Thread::getCurrentMachThreadPrecedence(), 7);
    Thread::setCurrentMachThreadPrecedence(0);
}

} // namespace
