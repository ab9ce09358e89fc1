#include "platform/quicktime/WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::quicktime {

struct WorkerPool::State {
    std::mutex busy; // held by the caller whose tasks the workers run
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void(size_t)> const* task = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};
    size_t finished = 0;
    size_t active = 0; // workers inside the current job: it ends when they have left
    uint64_t generation = 0;
    bool stopping = false;
    // The scheduling of the caller whose tasks run now: a worker takes it on,
    // so that a real-time caller's work is not left to wait behind ordinary
    // threads on a busy machine.
    int policy = SCHED_OTHER;
    sched_param priority{};
    std::vector<std::thread> threads;

    // Takes tasks of the current job until none is left; answers how many it ran.
    size_t work(std::function<void(size_t)> const& job, size_t total)
    {
        size_t ran = 0;
        for (size_t i = next.fetch_add(1); i < total; i = next.fetch_add(1)) {
            job(i);
            ++ran;
        }
        return ran;
    }

    void loop()
    {
        uint64_t seen = 0;
        int ownPolicy = SCHED_OTHER;
        sched_param ownPriority{};
        pthread_getschedparam(pthread_self(), &ownPolicy, &ownPriority);
        for (;;) {
            std::function<void(size_t)> const* job;
            size_t total;
            int wantedPolicy;
            sched_param wantedPriority;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping)
                    return;
                seen = generation;
                if (!task)
                    continue; // woke after that job was over
                job = task;
                total = count;
                wantedPolicy = policy;
                wantedPriority = priority;
                ++active;
            }
            if (wantedPolicy != ownPolicy || wantedPriority.sched_priority != ownPriority.sched_priority) {
                // Refused without the right to real-time scheduling: the worker goes on as it was.
                if (pthread_setschedparam(pthread_self(), wantedPolicy, &wantedPriority) == 0)
                    ownPolicy = wantedPolicy, ownPriority = wantedPriority;
            }
            size_t ran = work(*job, total);
            std::lock_guard<std::mutex> lock(mutex);
            finished += ran;
            --active;
            done.notify_all();
        }
    }
};

WorkerPool& WorkerPool::shared()
{
    static WorkerPool pool(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8) - 1, "icmWorker");
    return pool;
}

WorkerPool& WorkerPool::screenGrabs()
{
    static WorkerPool pool(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4) - 1, "grabWorker");
    return pool;
}

WorkerPool::WorkerPool(size_t workers, const char* name) : m_workers(workers), m_state(new State)
{
    for (size_t i = 0; i < workers; ++i) {
        m_state->threads.emplace_back([state = m_state, name] {
            pthread_setname_np(pthread_self(), name);
            state->loop();
        });
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    for (auto& t : m_state->threads)
        t.join();
    delete m_state;
}

void WorkerPool::run(size_t count, std::function<void(size_t)> const& task)
{
    State& s = *m_state;
    std::unique_lock<std::mutex> busy(s.busy, std::try_to_lock);
    if (count <= 1 || m_workers == 0 || !busy.owns_lock()) {
        for (size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.task = &task;
        s.count = count;
        pthread_getschedparam(pthread_self(), &s.policy, &s.priority);
        s.next = 0;
        s.finished = 0;
        ++s.generation;
    }
    s.wake.notify_all();
    size_t ran = s.work(task, count);
    std::unique_lock<std::mutex> lock(s.mutex);
    s.finished += ran;
    s.done.wait(lock, [&] { return s.finished == s.count && s.active == 0; });
    s.task = nullptr;
}

} // namespace platform::quicktime
