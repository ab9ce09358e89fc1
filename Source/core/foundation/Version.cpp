#include "ZELCapture/Version.h"

#include <cstdio>

#include "core/foundation/Settings.h"
#include "core/foundation/Timer.h"

namespace ZELCapture {

const char* versionString() { return "0.1.0"; }

namespace {
class CountingTimer : public Timer {
public:
    CountingTimer() : Timer(50, kDefaultPriority, kDefaultPolicy) {}
    double timerFunc() override
    {
        if (++ticks >= 10)
            stop();
        return CFAbsoluteTimeGetCurrent();
    }
    void onMissedExecutionsCalculated() override {}
    int ticks = 0;
};
} // namespace

bool selfCheck()
{
    CFAbsoluteTime begin = CFAbsoluteTimeGetCurrent();
    CountingTimer timer;
    timer.start();
    timer.join();
    double elapsed = CFAbsoluteTimeGetCurrent() - begin;
    double timeout = Settings::instance()->value("pauseInputsTimeout", 5.0);
    std::printf("timer: %d ticks at 50/s in %.3f s; pauseInputsTimeout %.1f s\n", timer.ticks, elapsed, timeout);
    return timer.ticks == 10 && elapsed > 0.15 && elapsed < 2.0;
}

} // namespace ZELCapture
