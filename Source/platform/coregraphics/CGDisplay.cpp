#include "platform/coregraphics/CGDisplay.h"

#include "platform/x11/X11Connection.h"

#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <mutex>

namespace platform::coregraphics {

namespace {

// The whole root window when RandR reports no monitor.
constexpr CGDirectDisplayID kRootDisplayID = 1;

std::mutex s_mutex;
DisplayList s_cached;
std::chrono::steady_clock::time_point s_readAt;
bool s_haveCache = false;
int s_eventBase = -1; // RandR's first event code once its notifications are asked for

// Caller holds s_mutex. Asks once for the server's notifications of screen,
// output and mode changes; they queue on the connection (no thread of ours
// waits for them), and each look finds and removes any that came. Answers
// whether one came since the last look.
bool changeAnnounced(Display* dpy)
{
    if (s_eventBase == -1) {
        int eventBase = 0, errorBase = 0;
        s_eventBase = -2;
        if (!XRRQueryExtension(dpy, &eventBase, &errorBase))
            return false;
        XRRSelectInput(dpy, RootWindow(dpy, DefaultScreen(dpy)),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        s_eventBase = eventBase;
        return false;
    }
    if (s_eventBase < 0)
        return false;
    bool announced = false;
    XEvent event;
    while (XCheckTypedEvent(dpy, s_eventBase + RRScreenChangeNotify, &event)) {
        XRRUpdateConfiguration(&event); // Xlib's own idea of the root's size
        announced = true;
    }
    while (XCheckTypedEvent(dpy, s_eventBase + RRNotify, &event))
        announced = true;
    return announced;
}

DisplayList readDisplays()
{
    Display* dpy = platform::x11::display();
    DisplayList list;
    int screen = DefaultScreen(dpy);
    list.rootWidth = DisplayWidth(dpy, screen);
    list.rootHeight = DisplayHeight(dpy, screen);
    int eventBase = 0, errorBase = 0, primary = -1;
    if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
        int monitorCount = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &monitorCount);
        for (int i = 0; monitors && i < monitorCount && list.count < 16; ++i) {
            if (monitors[i].width <= 0 || monitors[i].height <= 0)
                continue;
            DisplayInfo& d = list.displays[list.count];
            // The monitor's name atom: unique on the server and stable while it exists.
            d.id = CGDirectDisplayID(monitors[i].name);
            d.x = monitors[i].x;
            d.y = monitors[i].y;
            d.width = monitors[i].width;
            d.height = monitors[i].height;
            if (monitors[i].primary && primary < 0)
                primary = list.count;
            ++list.count;
        }
        if (monitors)
            XRRFreeMonitors(monitors);
    }
    if (list.count == 0) {
        list.displays[0] = {kRootDisplayID, 0, 0, list.rootWidth, list.rootHeight};
        list.count = 1;
    }
    auto holdsOrigin = [&](int i) {
        DisplayInfo const& d = list.displays[i];
        return d.x <= 0 && d.y <= 0 && d.x + d.width > 0 && d.y + d.height > 0;
    };
    list.mainIndex = primary >= 0 ? primary : 0;
    if (!holdsOrigin(list.mainIndex))
        for (int i = 0; i < list.count; ++i)
            if (holdsOrigin(i)) {
                list.mainIndex = i;
                break;
            }
    return list;
}

DisplayInfo const* find(DisplayList const& list, CGDirectDisplayID id, int* index = nullptr)
{
    for (int i = 0; i < list.count; ++i)
        if (list.displays[i].id == id) {
            if (index)
                *index = i;
            return &list.displays[i];
        }
    return nullptr;
}

// The next connection may go to another server.
void forgetConnection(Display*)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_haveCache = false;
}

} // namespace

DisplayList currentDisplays(bool force)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    auto now = std::chrono::steady_clock::now();
    // A changed screen, output or mode is announced and read at once; monitors
    // that a client defines are not announced, so the list is also read again
    // once it is a second old: one round trip a second, not one a grab.
    Display* dpy = platform::x11::display();
    bool stale = changeAnnounced(dpy) || !s_haveCache || now - s_readAt > std::chrono::seconds(1);
    if (force || stale) {
        s_cached = readDisplays();
        platform::x11::addConnectionClosingHook(forgetConnection);
        s_readAt = now;
        s_haveCache = true;
    }
    return s_cached;
}

} // namespace platform::coregraphics

using platform::coregraphics::currentDisplays;
using platform::coregraphics::DisplayList;

CGDirectDisplayID CGMainDisplayID()
{
    DisplayList list = currentDisplays(true);
    return list.displays[list.mainIndex].id;
}

CGError CGGetDisplaysWithRect(CGRect rect, uint32_t maxDisplays, CGDirectDisplayID* displays,
                              uint32_t* matchingDisplayCount)
{
    if (!matchingDisplayCount)
        return kCGErrorIllegalArgument;
    DisplayList list = currentDisplays(true);
    // A null rect stays at infinity and so meets no display.
    rect = CGRectStandardize(rect);
    uint32_t stored = 0;
    auto consider = [&](int i) {
        auto const& d = list.displays[i];
        bool meets = rect.origin.x < CGFloat(d.x + d.width) && rect.origin.x + rect.size.width > CGFloat(d.x) &&
                     rect.origin.y < CGFloat(d.y + d.height) && rect.origin.y + rect.size.height > CGFloat(d.y);
        if (!meets)
            return;
        if (!displays)
            ++stored;
        else if (stored < maxDisplays)
            displays[stored++] = d.id;
    };
    consider(list.mainIndex);
    for (int i = 0; i < list.count; ++i)
        if (i != list.mainIndex)
            consider(i);
    *matchingDisplayCount = stored;
    return kCGErrorSuccess;
}

CGRect CGDisplayBounds(CGDirectDisplayID display)
{
    // Asked on every grab: served from the list as the server last announced it.
    DisplayList list = currentDisplays();
    auto const* d = platform::coregraphics::find(list, display);
    if (!d)
        return CGRectMake(0, 0, 0, 0);
    return CGRectMake(CGFloat(d->x), CGFloat(d->y), CGFloat(d->width), CGFloat(d->height));
}

boolean_t CGDisplayIsCaptured(CGDirectDisplayID)
{
    return 0;
}

CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display)
{
    DisplayList list = currentDisplays();
    int index = -1;
    if (!platform::coregraphics::find(list, display, &index))
        return 0;
    return CGOpenGLDisplayMask(1u << index);
}
