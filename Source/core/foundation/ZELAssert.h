// Broken internal invariants end the process with the file, line and condition.
// Always on, also in release builds: a silent continue would corrupt recordings.
#pragma once

[[noreturn]] void zelAssertionFailed(const char* file, int line, const char* condition);

#define ZEL_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : zelAssertionFailed(__FILE__, __LINE__, #condition))
