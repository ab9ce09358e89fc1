#include "platform/x11/X11Connection.h"

#include "ZELCapture/ZELException.h"
#include "platform/x11/X11Events.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

// LockDisplay, for the IO-error exit handler that puts Xlib's locks back. Last,
// as it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform::x11 {

namespace {

std::mutex s_openMutex;
Display* s_display = nullptr;
std::string s_displayName;
std::atomic<bool> s_lost{false};

// Errors arrive on whichever thread reads them; they are kept by serial so that
// an ErrorTrap can pick out its own.
std::mutex s_errorMutex;
constexpr size_t kErrorHistory = 64;
std::array<XErrorRecord, kErrorHistory> s_errors{};
size_t s_errorCount = 0;

int recordError(Display*, XErrorEvent* event)
{
    XErrorRecord record;
    record.serial = event->serial;
    record.errorCode = event->error_code;
    record.requestCode = event->request_code;
    record.minorCode = event->minor_code;
    std::lock_guard<std::mutex> lock(s_errorMutex);
    s_errors[s_errorCount % kErrorHistory] = record;
    ++s_errorCount;
    return 0;
}

// Xlib's defaults end the process when the server goes away; a capture framework
// must leave that decision to its host, so a lost connection only stays lost and
// the inputs that use it fail (display() and throwIfLost() throw from now on).
int reportIOError(Display*)
{
    if (!s_lost.exchange(true))
        std::fprintf(stderr, "ZELCapture: the connection to the X display was lost\n");
    return 0;
}

// Runs on the thread that met the error, right after reportIOError, and
// returns instead of ending the process: it puts the display's two locks back
// as the Xlib call that failed expects them. Xlib takes the user lock
// (XLockDisplay's) for the exit it expects and never gives it back, so every
// other thread would wait for it inside Xlib for good, a stop joining them
// included: it is given back. And Xlib lets go of the display's own mutex
// before calling the handlers, while the failed call unlocks it once more on
// its way out (an unlock of an unlocked mutex, which could let two threads
// into Xlib at once): it is taken again. On a broken connection the calls of
// every thread then return failures at once. Called once per failed call, so
// the counts stay balanced.
void keepProcessOnIOError(Display* dpy, void*)
{
    XUnlockDisplay(dpy);
    LockDisplay(dpy);
}

[[noreturn]] void throwLost()
{
    std::string name;
    {
        std::lock_guard<std::mutex> lock(s_openMutex);
        name = s_displayName;
    }
    throw ZELException("the connection to the X display \"" + name + "\" was lost");
}

std::mutex s_hookMutex;
std::vector<void (*)(Display*)> s_closingHooks;

// Connections that broke: closing one would make requests on it again, so it
// is kept (a few kilobytes) where the process can still reach it, in plain
// storage that no exit-time destructor takes away.
constexpr size_t kBrokenKept = 16;
Display* s_brokenDisplays[kBrokenKept] = {};
size_t s_brokenCount = 0;

// The event thread has stopped.
void closeDisplay()
{
    std::lock_guard<std::mutex> lock(s_openMutex);
    if (s_display && !s_lost)
        XCloseDisplay(s_display);
    else if (s_display && s_brokenCount < kBrokenKept)
        s_brokenDisplays[s_brokenCount++] = s_display;
    s_display = nullptr;
    s_displayName.clear();
    s_lost = false;
    // Serials start again on the next connection: old errors would match new requests.
    std::lock_guard<std::mutex> errors(s_errorMutex);
    s_errorCount = 0;
}

void closeAtExit()
{
    shutdownEventThread();
    closeDisplay();
}

} // namespace

Display* display()
{
    throwIfLost();
    std::lock_guard<std::mutex> lock(s_openMutex);
    if (s_display)
        return s_display;
    static bool threadsReady = XInitThreads() != 0;
    if (!threadsReady)
        throw SetupException("Xlib cannot be used from several threads", 0);
    const char* name = std::getenv("DISPLAY");
    Display* opened = XOpenDisplay(nullptr);
    if (!opened)
        throw SetupException(std::string("cannot open the X display \"") + (name ? name : "") +
                                 "\" (is DISPLAY set and the server running?)",
                             0);
    XSetErrorHandler(recordError);
    XSetIOErrorHandler(reportIOError);
    XSetIOErrorExitHandler(opened, keepProcessOnIOError, nullptr);
    s_displayName = DisplayString(opened);
    s_display = opened;
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
        std::atexit(closeAtExit);
        exitHookInstalled = true;
    }
    return s_display;
}

bool connectionLost()
{
    return s_lost.load();
}

void throwIfLost()
{
    if (s_lost.load())
        throwLost();
}

void addConnectionClosingHook(void (*hook)(Display*))
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    for (auto* existing : s_closingHooks)
        if (existing == hook)
            return;
    s_closingHooks.push_back(hook);
}

void closeConnectionForTesting()
{
    Display* closing = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_openMutex);
        closing = s_display;
    }
    if (!closing)
        return;
    shutdownEventThread();
    std::vector<void (*)(Display*)> hooks;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        hooks = s_closingHooks;
    }
    // Not under s_openMutex: the hooks take their own locks, which their users
    // hold while they call display().
    for (auto* hook : hooks)
        hook(closing);
    closeDisplay();
}

bool isConnected()
{
    std::lock_guard<std::mutex> lock(s_openMutex);
    return s_display != nullptr;
}

std::string displayName()
{
    std::lock_guard<std::mutex> lock(s_openMutex);
    return s_displayName;
}

void requireExtension(const char* name)
{
    Display* dpy = display();
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(dpy, name, &opcode, &event, &error))
        throw SetupException(std::string(name) + " extension is missing on display \"" +
                                 displayName() + "\"",
                             0);
}

XErrorRecord lastError()
{
    std::lock_guard<std::mutex> lock(s_errorMutex);
    if (s_errorCount == 0)
        return {};
    return s_errors[(s_errorCount - 1) % kErrorHistory];
}

ErrorTrap::ErrorTrap() : m_display(display())
{
    // While the user lock is held no other thread reads from the connection, so
    // the errors of these requests reach the handler on this thread during error().
    XLockDisplay(m_display);
    m_firstSerial = NextRequest(m_display);
}

ErrorTrap::~ErrorTrap()
{
    XUnlockDisplay(m_display);
}

XErrorRecord ErrorTrap::error()
{
    XSync(m_display, False);
    unsigned long last = NextRequest(m_display);
    std::lock_guard<std::mutex> lock(s_errorMutex);
    size_t begin = s_errorCount > kErrorHistory ? s_errorCount - kErrorHistory : 0;
    for (size_t i = begin; i < s_errorCount; ++i) {
        XErrorRecord const& record = s_errors[i % kErrorHistory];
        // Serials wrap on 32-bit servers' counters; compare by distance.
        if (record.serial - m_firstSerial < last - m_firstSerial)
            return record;
    }
    return {};
}

} // namespace platform::x11
