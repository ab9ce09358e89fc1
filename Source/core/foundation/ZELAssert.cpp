#include "core/foundation/ZELAssert.h"

#include <cstdio>
#include <cstdlib>

void zelAssertionFailed(const char* file, int line, const char* function, const char* condition)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d, function %s\n", condition, file, line, function);
    std::fflush(stderr);
    std::abort();
}
