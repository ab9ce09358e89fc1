#include "platform/carbon/CarbonEvents.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>

#include "platform/corefoundation/CFTime.h"

struct OpaqueEventLoopTimerRef {
    EventLoopRef loop;
    CFAbsoluteTime fireTime;
    EventTimerInterval interval;
    EventLoopTimerProcPtr proc;
    void* userData;
    bool fired = false;   // a one-shot timer that has fired stays installed but idle
    bool removed = false;
};

struct OpaqueEventLoopRef {
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false; // a timer was installed: the wait time must be computed again
    std::deque<std::function<void()>> callbacks;
    // shared_ptr: a timer being fired survives its own removal from its callback.
    std::list<std::shared_ptr<OpaqueEventLoopTimerRef>> timers;

    void runCallbacks();
    void fireDueTimers();
    CFAbsoluteTime nextTimerTime(CFAbsoluteTime limit);
    // The one place the loop blocks; a later file-descriptor source (a display
    // connection) would wait here too, polling its descriptor with a wake-up one.
    void waitUntil(CFAbsoluteTime wakeTime);
};

namespace {

// The live loops. A post checks membership under this lock, so a loop whose
// thread has ended is never touched.
std::mutex s_loopsMutex;
std::set<EventLoopRef>& liveLoops()
{
    static std::set<EventLoopRef> loops;
    return loops;
}

// Slice of a wait on a clock other than the real one: short enough that work
// posted by other threads is seen promptly, long enough to keep a manual clock's
// ten-second waits to a thousand steps.
constexpr double kForeignClockSlice = 0.01;

struct ThreadLoop {
    std::unique_ptr<OpaqueEventLoopRef> loop;
    ThreadLoop() : loop(new OpaqueEventLoopRef)
    {
        std::lock_guard<std::mutex> lock(s_loopsMutex);
        liveLoops().insert(loop.get());
    }
    ~ThreadLoop()
    {
        std::lock_guard<std::mutex> lock(s_loopsMutex);
        liveLoops().erase(loop.get());
    }
};

CFAbsoluteTime now() { return platform::corefoundation::currentClock().now(); }

} // namespace

void OpaqueEventLoopRef::runCallbacks()
{
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready.swap(callbacks);
    }
    for (auto& callback : ready)
        callback();
}

void OpaqueEventLoopRef::fireDueTimers()
{
    const CFAbsoluteTime time = now();
    std::vector<std::shared_ptr<OpaqueEventLoopTimerRef>> due;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& timer : timers) {
            if (!timer->fired && timer->fireTime <= time) {
                due.push_back(timer);
                if (timer->interval > 0)
                    timer->fireTime = std::max(timer->fireTime + timer->interval, time);
                else
                    timer->fired = true;
            }
        }
    }
    for (auto& timer : due) {
        bool removed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            removed = timer->removed; // an earlier timer's callback may have removed this one
        }
        if (!removed)
            timer->proc(timer.get(), timer->userData);
    }
}

CFAbsoluteTime OpaqueEventLoopRef::nextTimerTime(CFAbsoluteTime limit)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& timer : timers)
        if (!timer->fired)
            limit = std::min(limit, timer->fireTime);
    return limit;
}

void OpaqueEventLoopRef::waitUntil(CFAbsoluteTime wakeTime)
{
    platform::corefoundation::Clock& clock = platform::corefoundation::currentClock();
    const double seconds = wakeTime - clock.now();
    if (seconds <= 0)
        return;
    if (&clock != &platform::corefoundation::systemClock()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!callbacks.empty() || woken) {
                woken = false;
                return;
            }
        }
        clock.sleepMicroseconds(uint64_t(std::min(seconds, kForeignClockSlice) * 1e6) + 1);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !callbacks.empty() || woken; });
    woken = false;
}

EventLoopRef GetCurrentEventLoop()
{
    static thread_local ThreadLoop threadLoop;
    return threadLoop.loop.get();
}

OSStatus RunCurrentEventLoop(EventTimeout seconds)
{
    EventLoopRef loop = GetCurrentEventLoop();
    const CFAbsoluteTime deadline = now() + std::max(seconds, 0.0);
    for (;;) {
        loop->runCallbacks();
        loop->fireDueTimers();
        if (now() >= deadline)
            return kEventLoopTimedOutErr;
        loop->waitUntil(loop->nextTimerTime(deadline));
    }
}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerProcPtr proc, void* userData, EventLoopTimerRef* outTimer)
{
    if (!loop || !proc || !outTimer)
        return kEventLoopParamErr;
    auto timer = std::make_shared<OpaqueEventLoopTimerRef>();
    timer->loop = loop;
    timer->fireTime = now() + std::max(fireDelay, 0.0);
    timer->interval = interval;
    timer->proc = proc;
    timer->userData = userData;
    {
        std::lock_guard<std::mutex> lock(loop->mutex);
        loop->timers.push_back(timer);
        loop->woken = true;
    }
    loop->wake.notify_all();
    *outTimer = timer.get();
    return 0;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    if (!timer)
        return kEventLoopParamErr;
    EventLoopRef loop = timer->loop;
    std::lock_guard<std::mutex> lock(loop->mutex);
    auto it = std::find_if(loop->timers.begin(), loop->timers.end(),
                           [timer](auto const& entry) { return entry.get() == timer; });
    if (it == loop->timers.end())
        return kEventLoopParamErr;
    (*it)->removed = true;
    loop->timers.erase(it); // a firing in progress keeps its own reference
    return 0;
}

namespace platform::carbon {

bool postToEventLoop(EventLoopRef loop, std::function<void()> callback)
{
    std::lock_guard<std::mutex> registry(s_loopsMutex);
    if (!liveLoops().count(loop))
        return false;
    {
        std::lock_guard<std::mutex> lock(loop->mutex);
        loop->callbacks.push_back(std::move(callback));
    }
    loop->wake.notify_all();
    return true;
}

} // namespace platform::carbon
