// The Mach thread-policy calls the framework makes, simulated per thread:
// each thread keeps the precedence (importance) last set on it, 0 at first.
#pragma once

#include <cstdint>

typedef int32_t kern_return_t;
typedef int32_t integer_t;
typedef uint32_t mach_msg_type_number_t;
typedef uint32_t thread_policy_flavor_t;
typedef uint32_t thread_act_t;
typedef integer_t* thread_policy_t;
typedef int32_t boolean_t;

constexpr kern_return_t KERN_SUCCESS = 0;
constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
constexpr thread_policy_flavor_t THREAD_PRECEDENCE_POLICY = 3;
constexpr mach_msg_type_number_t THREAD_PRECEDENCE_POLICY_COUNT = 1;

struct thread_precedence_policy {
    integer_t importance;
};
typedef thread_precedence_policy thread_precedence_policy_data_t;

// The calling thread's port; only the calling thread's own policy is kept.
thread_act_t mach_thread_self();

kern_return_t thread_policy_set(thread_act_t thread, thread_policy_flavor_t flavor, thread_policy_t policy,
                                mach_msg_type_number_t count);
kern_return_t thread_policy_get(thread_act_t thread, thread_policy_flavor_t flavor, thread_policy_t policy,
                                mach_msg_type_number_t* count, boolean_t* getDefault);
