#include "core/foundation/ZELAssert.h"

#include <cstdio>
#include <cstdlib>

void zelAssertionFailed(const char* file, int line, const char* condition)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}
