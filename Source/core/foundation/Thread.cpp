#include "core/foundation/Thread.h"

#include <cxxabi.h>

#include <cstdio>
#include <exception>

#include "ZELCapture/ZELException.h"
#include "platform/mach/ThreadPolicy.h"

Thread::Thread(int priority, int policy) : m_thread(), m_priority(priority), m_policy(policy) {}

void Thread::start()
{
    willStart();
    if (pthread_create(&m_thread, nullptr, &Thread::threadMain, this) == 0)
        m_joinable = true;
}

void Thread::join()
{
    if (m_joinable.exchange(false))
        pthread_join(m_thread, nullptr);
}

void* Thread::threadMain(void* self)
{
    auto* thread = static_cast<Thread*>(self);
    sched_param param{};
    param.sched_priority = thread->m_priority;
    pthread_setschedparam(pthread_self(), thread->m_policy, &param);
    // An exception must not leave a thread of ours: that would end the host's process.
    try {
        thread->run();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (std::exception const& e) {
        std::fprintf(stderr, "ZELCapture: thread ended by an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "ZELCapture: thread ended by an unknown exception\n");
    }
    try {
        thread->cleanup();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        std::fprintf(stderr, "ZELCapture: thread clean-up failed\n");
    }
    return nullptr;
}

namespace {
void currentSchedule(int* policy, sched_param* param)
{
    int err = pthread_getschedparam(pthread_self(), policy, param);
    if (err != 0)
        throw SetupException("Error in pthread_getschedparam", err);
}
} // namespace

int Thread::getCurrentPthreadPriority()
{
    int policy;
    sched_param param;
    currentSchedule(&policy, &param);
    return param.sched_priority;
}

int Thread::getCurrentPthreadPolicy()
{
    int policy;
    sched_param param;
    currentSchedule(&policy, &param);
    return policy;
}

void Thread::setCurrentPthreadPriority(int priority)
{
    int policy;
    sched_param param;
    currentSchedule(&policy, &param);
    param.sched_priority = priority;
    pthread_setschedparam(pthread_self(), policy, &param);
}

int Thread::getMaxPthreadPriority(int policy) { return sched_get_priority_max(policy); }
int Thread::getMinPthreadPriority(int policy) { return sched_get_priority_min(policy); }
int Thread::getCurrentMaxPthreadPriority() { return getMaxPthreadPriority(getCurrentPthreadPolicy()); }
int Thread::getCurrentMinPthreadPriority() { return getMinPthreadPriority(getCurrentPthreadPolicy()); }

int Thread::getCurrentMachThreadPrecedence()
{
    thread_precedence_policy_data_t policy{0};
    mach_msg_type_number_t count = THREAD_PRECEDENCE_POLICY_COUNT;
    boolean_t getDefault = false;
    thread_policy_get(mach_thread_self(), THREAD_PRECEDENCE_POLICY, &policy.importance, &count, &getDefault);
    return policy.importance;
}

void Thread::setCurrentMachThreadPrecedence(int importance)
{
    thread_precedence_policy_data_t policy{importance};
    thread_policy_set(mach_thread_self(), THREAD_PRECEDENCE_POLICY, &policy.importance,
                      THREAD_PRECEDENCE_POLICY_COUNT);
}
