// A POSIX thread that gives itself a scheduling priority and policy when it
// starts, and the static scheduling calls on the calling thread.
//
// The owner stops and joins a thread before destroying it: the destructor
// neither stops nor joins. A thread may be started again once joined.
#pragma once

#include <pthread.h>

#include <atomic>

#include "ZELCapture/Object.h"

class Thread : public virtual Object {
public:
    // Every framework thread starts at priority 15 under round-robin (policy 2).
    // Where the system refuses that policy (not privileged), the thread runs
    // at its default policy.
    static constexpr int kDefaultPriority = 15;
    static constexpr int kDefaultPolicy = SCHED_RR;

    Thread(int priority, int policy);
    ~Thread() override = default;

    void start();
    // Waits for the thread to end; returns at once when no thread was made.
    void join();

    static int getCurrentPthreadPriority();
    static int getCurrentPthreadPolicy();
    static void setCurrentPthreadPriority(int priority);
    static int getMaxPthreadPriority(int policy);
    static int getMinPthreadPriority(int policy);
    static int getCurrentMaxPthreadPriority();
    static int getCurrentMinPthreadPriority();
    static int getCurrentMachThreadPrecedence();
    static void setCurrentMachThreadPrecedence(int importance);

    // The thread's body, then what follows it; both run on the new thread. An
    // exception out of either is reported on standard error and ends the thread.
    virtual void run() = 0;
    virtual void cleanup() {}

protected:
    // Called on the starting thread just before the new thread is created.
    virtual void willStart() {}

    pthread_t m_thread;
    int m_priority;
    int m_policy;

private:
    static void* threadMain(void* self);
    std::atomic<bool> m_joinable{false};
};
