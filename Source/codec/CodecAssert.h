// Broken internal invariants of the codec end the process with the condition,
// file, line and function. Always on: a silent continue would write corrupt frames. The
// codec stands on nothing of the framework, so it keeps its own.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ZELCapture::codec {

[[noreturn]] inline void codecAssertionFailed(const char* file, int line, const char* function, const char* condition)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d, function %s\n", condition, file, line, function);
    std::fflush(stderr);
    std::abort();
}

} // namespace ZELCapture::codec

#define CODEC_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) \
                 : ::ZELCapture::codec::codecAssertionFailed(__FILE__, __LINE__, __func__, #condition))
