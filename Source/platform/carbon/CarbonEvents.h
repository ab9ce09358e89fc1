// The event loop of a thread: callbacks posted to it and timers installed on it
// run on that thread while it runs its loop (RunCurrentEventLoop). Every thread
// gets its own loop on first use; the loop ends with the thread.
//
// Waiting goes through the clock seam (platform::corefoundation::currentClock()): on the real
// clock the loop sleeps on a condition variable until work is posted, a timer
// is due or its time is up; on any other clock it sleeps through that clock in
// short slices, so a manual clock drives it deterministically in tests.
#pragma once

#include <cstdint>
#include <functional>

typedef int32_t OSStatus;
typedef double EventTimeout;       // seconds
typedef double EventTimerInterval; // seconds

struct OpaqueEventLoopRef;
typedef struct OpaqueEventLoopRef* EventLoopRef;
struct OpaqueEventLoopTimerRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;

// Called on the loop's thread; `userData` is the pointer given at installation.
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef timer, void* userData);

enum : OSStatus {
    kEventLoopTimedOutErr = -9875, // RunCurrentEventLoop ran for its whole time
    kEventLoopParamErr = -50,
};

// The calling thread's loop, made on first use. Valid until that thread ends.
EventLoopRef GetCurrentEventLoop();

// Runs the calling thread's loop for `seconds` (a negative time counts as 0:
// what is due now runs, then it returns): posted callbacks and due timers run
// on this thread. Returns kEventLoopTimedOutErr when the time is up.
OSStatus RunCurrentEventLoop(EventTimeout seconds);

// Installs a timer on `loop` (any thread may install on any live loop): it
// fires `fireDelay` seconds from now, then every `interval` seconds (0: once).
// The timer lives until RemoveEventLoopTimer, also after a one-shot fired.
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerProcPtr proc, void* userData, EventLoopTimerRef* outTimer);
// Stops and frees the timer; may be called from its own callback or any thread
// while the timer's loop lives.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);

namespace platform::carbon {

// Queues `callback` to run once on `loop`'s thread, after what was posted
// before it. Any thread may post. Returns false (and drops the callback) when
// the loop's thread has ended.
bool postToEventLoop(EventLoopRef loop, std::function<void()> callback);

} // namespace platform::carbon
