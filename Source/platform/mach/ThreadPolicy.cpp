#include "platform/mach/ThreadPolicy.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {
thread_local integer_t t_importance = 0;
} // namespace

thread_act_t mach_thread_self() { return thread_act_t(syscall(SYS_gettid)); }

kern_return_t thread_policy_set(thread_act_t thread, thread_policy_flavor_t flavor, thread_policy_t policy,
                                mach_msg_type_number_t count)
{
    if (thread != mach_thread_self() || flavor != THREAD_PRECEDENCE_POLICY || !policy ||
        count < THREAD_PRECEDENCE_POLICY_COUNT)
        return KERN_INVALID_ARGUMENT;
    t_importance = policy[0];
    return KERN_SUCCESS;
}

kern_return_t thread_policy_get(thread_act_t thread, thread_policy_flavor_t flavor, thread_policy_t policy,
                                mach_msg_type_number_t* count, boolean_t* getDefault)
{
    if (thread != mach_thread_self() || flavor != THREAD_PRECEDENCE_POLICY || !policy || !count ||
        *count < THREAD_PRECEDENCE_POLICY_COUNT)
        return KERN_INVALID_ARGUMENT;
    bool wantDefault = getDefault && *getDefault;
    policy[0] = wantDefault ? 0 : t_importance;
    *count = THREAD_PRECEDENCE_POLICY_COUNT;
    return KERN_SUCCESS;
}
