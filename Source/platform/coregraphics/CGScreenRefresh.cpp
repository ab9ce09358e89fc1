#include "platform/coregraphics/CGScreenRefresh.h"

#include "ZELCapture/ZELException.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Events.h"

#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct Registration {
    CGScreenRefreshCallback callback;
    void* userInfo;
    bool operator==(Registration const& o) const { return callback == o.callback && userInfo == o.userInfo; }
};

// Under s_mutex.
std::mutex s_mutex;
std::condition_variable s_callDone;
std::vector<Registration> s_registrations;
Registration s_inFlight{nullptr, nullptr};
Damage s_damage = 0;
XserverRegion s_region = 0;
uint64_t s_eventToken = 0;

void deliver(std::vector<CGRect> const& rects)
{
    std::vector<Registration> targets;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        targets = s_registrations;
    }
    for (auto const& target : targets) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            bool registered = false;
            for (auto const& r : s_registrations)
                registered = registered || r == target;
            if (!registered)
                continue;
            s_inFlight = target;
        }
        target.callback(uint32_t(rects.size()), rects.data(), target.userInfo);
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_inFlight = {nullptr, nullptr};
        }
        s_callDone.notify_all();
    }
}

// On the event thread: takes everything damaged so far out of the damage object.
void onDamage(XEvent const&)
{
    Display* dpy = platform::x11::display();
    std::vector<CGRect> rects;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_damage)
            return;
        XDamageSubtract(dpy, s_damage, 0, s_region);
        int count = 0;
        XRectangle* parts = XFixesFetchRegion(dpy, s_region, &count);
        for (int i = 0; parts && i < count; ++i)
            rects.push_back(CGRectMake(parts[i].x, parts[i].y, parts[i].width, parts[i].height));
        if (parts)
            XFree(parts);
    }
    if (!rects.empty())
        deliver(rects);
}

// The event thread has stopped; the server drops the damage object and the
// region with the connection.
void forgetConnection(Display*)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_registrations.clear();
    s_damage = 0;
    s_region = 0;
    s_eventToken = 0;
}

// Caller holds s_mutex.
void startDamageLocked()
{
    Display* dpy = platform::x11::display();
    platform::x11::addConnectionClosingHook(forgetConnection);
    platform::x11::requireExtension("DAMAGE");
    platform::x11::requireExtension("XFIXES");
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(dpy, &eventBase, &errorBase) || !XFixesQueryExtension(dpy, &eventBase, &errorBase))
        throw SetupException("the DAMAGE and XFIXES extensions cannot be used on this display", 0);
    XDamageQueryExtension(dpy, &eventBase, &errorBase);
    int major = 1, minor = 1;
    XDamageQueryVersion(dpy, &major, &minor);
    int fixesMajor = 2, fixesMinor = 0;
    XFixesQueryVersion(dpy, &fixesMajor, &fixesMinor);
    // The callback goes in before the damage object exists: the server notifies
    // only when the damage goes from empty to not empty, so a first notification
    // the event thread dropped would leave the damage unread, and silent, forever.
    s_eventToken = platform::x11::addEventCallback(eventBase + XDamageNotify, onDamage);
    s_region = XFixesCreateRegion(dpy, nullptr, 0);
    s_damage = XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportNonEmpty);
    XFlush(dpy);
}

} // namespace

CGError CGRegisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo)
{
    if (!callback)
        return kCGErrorIllegalArgument;
    std::lock_guard<std::mutex> lock(s_mutex);
    Registration r{callback, userInfo};
    for (auto const& existing : s_registrations)
        if (existing == r)
            return kCGErrorSuccess;
    if (!s_damage)
        startDamageLocked();
    s_registrations.push_back(r);
    return kCGErrorSuccess;
}

void CGUnregisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo)
{
    std::unique_lock<std::mutex> lock(s_mutex);
    Registration r{callback, userInfo};
    for (auto it = s_registrations.begin(); it != s_registrations.end(); ++it)
        if (*it == r) {
            s_registrations.erase(it);
            break;
        }
    if (!platform::x11::onEventThread())
        s_callDone.wait(lock, [&] { return !(s_inFlight == r); });
}
