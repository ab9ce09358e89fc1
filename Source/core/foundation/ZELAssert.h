// Broken internal invariants end the process with the condition, file, line and function.
// Always on, also in release builds: a silent continue would corrupt recordings.
#pragma once

[[noreturn]] void zelAssertionFailed(const char* file, int line, const char* function, const char* condition);

#define ZEL_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : zelAssertionFailed(__FILE__, __LINE__, __func__, #condition))
