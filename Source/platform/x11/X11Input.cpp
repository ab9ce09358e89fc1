#include "platform/x11/X11Input.h"

#include "ZELCapture/ZELException.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Events.h"

#include <X11/extensions/XInput2.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::x11 {

namespace {

std::mutex s_mutex;
int s_opcode = -1;
std::vector<std::pair<uint64_t, ButtonListener>> s_listeners;
uint64_t s_eventToken = 0;
uint64_t s_nextToken = 1;
uint64_t s_inFlight = 0;
std::condition_variable s_done;

void onGenericEvent(XEvent const& event)
{
    XGenericEventCookie const& cookie = event.xcookie;
    if (cookie.extension != s_opcode || !cookie.data)
        return;
    if (cookie.evtype != XI_RawButtonPress && cookie.evtype != XI_RawButtonRelease)
        return;
    auto const* raw = static_cast<XIRawEvent const*>(cookie.data);
    std::vector<std::pair<uint64_t, ButtonListener>> listeners;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        listeners = s_listeners;
    }
    for (auto const& l : listeners) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            bool registered = false;
            for (auto const& current : s_listeners)
                registered = registered || current.first == l.first;
            if (!registered)
                continue;
            s_inFlight = l.first;
        }
        l.second(raw->detail, cookie.evtype == XI_RawButtonPress);
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_inFlight = 0;
        }
        s_done.notify_all();
    }
}

// The event thread has stopped: the listeners go with the connection.
void forgetConnection(Display*)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_listeners.clear();
    s_eventToken = 0;
    s_opcode = -1;
}

// Caller holds s_mutex.
void startLocked()
{
    Display* dpy = display();
    addConnectionClosingHook(forgetConnection);
    int event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &s_opcode, &event, &error))
        throw SetupException("XInputExtension extension is missing on display \"" + displayName() + "\"", 0);
    int major = 2, minor = 2;
    if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2)
        throw SetupException("XInput 2 is not offered by display \"" + displayName() + "\"", 0);
    s_eventToken = addEventCallback(GenericEvent, onGenericEvent);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    XSync(dpy, False);
}

} // namespace

uint64_t addButtonListener(ButtonListener listener)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_eventToken)
        startLocked();
    uint64_t token = s_nextToken++;
    s_listeners.emplace_back(token, std::move(listener));
    return token;
}

bool removeButtonListener(uint64_t token)
{
    if (onEventThread())
        return false;
    std::unique_lock<std::mutex> lock(s_mutex);
    bool found = false;
    for (auto it = s_listeners.begin(); it != s_listeners.end(); ++it)
        if (it->first == token) {
            s_listeners.erase(it);
            found = true;
            break;
        }
    s_done.wait(lock, [token] { return s_inFlight != token; });
    return found;
}

void queryPointer(int* x, int* y, unsigned int* mask)
{
    Display* dpy = display();
    Window root, child;
    int winX, winY, rx = 0, ry = 0;
    unsigned int m = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &winX, &winY, &m))
        throwIfLost();
    if (x)
        *x = rx;
    if (y)
        *y = ry;
    if (mask)
        *mask = m;
}

} // namespace platform::x11
