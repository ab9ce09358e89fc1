#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "ZELCapture/Position.h"
#include "ZELCapture/PthreadMutex.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"

namespace {

TEST(Position, IntegerPositionTruncatesTowardZero)
{
    struct Case {
        double x, y;
        int ix, iy;
    } const cases[] = {{-0.5, 7.99, 0, 7}, {2.9, -2.9, 2, -2}, {-1920.0, 1079.999, -1920, 1079}};
    for (Case const& c : cases) {
        Position p(c.x, c.y);
        int ix = 99, iy = 99;
        p.getPosition(&ix, &iy);
        EXPECT_EQ(ix, c.ix) << c.x;
        EXPECT_EQ(iy, c.iy) << c.y;
        double dx = 0, dy = 0;
        p.getPosition(&dx, &dy);
        EXPECT_EQ(dx, c.x);
        EXPECT_EQ(dy, c.y);
    }
}

TEST(Exceptions, SetupExceptionNamesTheCode)
{
    struct Case {
        const char* message;
        int code;
        const char* what;
    } const cases[] = {
        {"Error in pthread_getschedparam", 3, "Error in pthread_getschedparam, errCode = 3"},
        {"x", -1, "x, errCode = -1"},
        {"", -2147483647 - 1, ", errCode = -2147483648"},
    };
    for (Case const& c : cases) {
        try {
            throw SetupException(c.message, c.code);
        } catch (ZELException const& e) { // what() reaches the derived text through the base
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

TEST(Exceptions, CopiesKeepTheirText)
{
    const char* text = nullptr;
    std::string copied;
    {
        ZELException original("rate must be at least 1");
        ZELException copy(original);
        copied = copy.what();
    }
    EXPECT_EQ(copied, "rate must be at least 1");
    SetupException setup("open failed", 2);
    SetupException setupCopy(setup);
    text = setupCopy.what();
    EXPECT_STREQ(text, "open failed, errCode = 2");
    EXPECT_EQ(setupCopy.errorCode(), 2);
}

TEST(PthreadMutex, LockGuardsACounterAcrossThreads)
{
    struct Counter {
        PthreadMutex mutex;
        long value = 0;
        long read() const
        {
            PthreadMutex::Lock lock(mutex); // the const form
            return value;
        }
    } counter;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) {
            PthreadMutex::Lock lock(counter.mutex);
            ++counter.value;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter.read(), 200000);
}

TEST(ZELAssertDeathTest, NamesFileLineAndCondition)
{
    int frames = 3;
    EXPECT_DEATH(ZEL_ASSERT(frames == 4), "Assertion failed: frames == 4, file .*FoundationTest\\.cpp, line [0-9]+");
    ZEL_ASSERT(frames == 3); // holds: nothing happens
}

void checkFrameCount(int frames) { ZEL_ASSERT(frames > 0); }

TEST(ZELAssertDeathTest, NamesTheFunctionToo)
{
    EXPECT_DEATH(checkFrameCount(0), "Assertion failed: frames > 0, file .*FoundationTest\\.cpp, line [0-9]+, "
                                     "function checkFrameCount\n");
}

} // namespace
