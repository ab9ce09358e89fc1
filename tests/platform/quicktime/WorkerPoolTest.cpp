// The pools that spread one frame's work over several cores: every task runs
// once, and at the scheduling of the thread that asked for it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/quicktime/WorkerPool.h"

namespace {

using platform::quicktime::WorkerPool;

struct Seen {
    std::mutex mutex;
    std::vector<int> runs;
    std::set<std::pair<int, int>> schedules; // policy, priority
    std::set<std::thread::id> threads;
};

// Runs `count` tasks from a thread at `policy` and `priority`; false when the
// system does not let a thread have them.
bool runFrom(WorkerPool& pool, int policy, int priority, size_t count, Seen* seen)
{
    bool allowed = false;
    std::thread caller([&] {
        sched_param param{};
        param.sched_priority = priority;
        if (pthread_setschedparam(pthread_self(), policy, &param) != 0)
            return;
        allowed = true;
        pool.run(count, [&](size_t i) {
            int ownPolicy = 0;
            sched_param own{};
            pthread_getschedparam(pthread_self(), &ownPolicy, &own);
            // Long enough that the workers take some of the tasks.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->runs.push_back(int(i));
            seen->schedules.insert({ownPolicy, own.sched_priority});
            seen->threads.insert(std::this_thread::get_id());
        });
    });
    caller.join();
    return allowed;
}

TEST(WorkerPools, EveryTaskRunsOnceAtTheCallersScheduling)
{
    struct Case {
        const char* name;
        WorkerPool& pool;
        int policy, priority;
    };
    // A real-time caller first, then an ordinary one: the workers that took on
    // the real-time scheduling give it up again.
    const Case cases[] = {
        {"encoders' pool, real-time caller", WorkerPool::shared(), SCHED_RR, 15},
        {"encoders' pool, ordinary caller", WorkerPool::shared(), SCHED_OTHER, 0},
        {"grabs' pool, real-time caller", WorkerPool::screenGrabs(), SCHED_RR, 15},
        {"grabs' pool, ordinary caller", WorkerPool::screenGrabs(), SCHED_OTHER, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = c.pool.width() * 3;
        Seen seen;
        if (!runFrom(c.pool, c.policy, c.priority, count, &seen)) {
            ASSERT_NE(SCHED_OTHER, c.policy) << "an ordinary thread was refused";
            continue; // no right to real-time scheduling here
        }
        std::vector<int> expected;
        for (size_t i = 0; i < count; ++i)
            expected.push_back(int(i));
        std::sort(seen.runs.begin(), seen.runs.end());
        EXPECT_EQ(expected, seen.runs);
        EXPECT_EQ((std::set<std::pair<int, int>>{{c.policy, c.priority}}), seen.schedules);
        if (c.pool.width() > 1) {
            EXPECT_GT(seen.threads.size(), 1u) << "no worker took a task";
        }
    }
}

} // namespace
