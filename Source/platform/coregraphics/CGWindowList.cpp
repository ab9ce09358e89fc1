#include "platform/coregraphics/CGWindowList.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

const CFStringRef kCGWindowNumber = CFSTR("kCGWindowNumber");
const CFStringRef kCGWindowOwnerPID = CFSTR("kCGWindowOwnerPID");
const CFStringRef kCGWindowBounds = CFSTR("kCGWindowBounds");
const CFStringRef kCGWindowLayer = CFSTR("kCGWindowLayer");
const CFStringRef kCGWindowOwnerName = CFSTR("kCGWindowOwnerName");
const CFStringRef kCGWindowName = CFSTR("kCGWindowName");

namespace {

// The 32-bit items of a window property, empty when it is missing.
std::vector<unsigned long> cardinals(Display* dpy, Window window, const char* name, Atom type)
{
    std::vector<unsigned long> values;
    Atom property = XInternAtom(dpy, name, False);
    Atom actualType;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        auto* items = reinterpret_cast<unsigned long*>(data); // Xlib hands 32-bit items as longs
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::string windowName(Display* dpy, Window window)
{
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom property = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom actualType;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, window, property, 0, 1024, False, utf8, &actualType, &format, &count, &after, &data) ==
            Success &&
        data && format == 8)
        name.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    if (name.empty()) {
        char* plain = nullptr;
        if (XFetchName(dpy, window, &plain) && plain)
            name = plain;
        if (plain)
            XFree(plain);
    }
    return name;
}

std::string processName(int32_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Front to back.
std::vector<Window> stackedWindows(Display* dpy)
{
    Window root = DefaultRootWindow(dpy);
    auto clients = cardinals(dpy, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    std::vector<Window> windows(clients.begin(), clients.end());
    if (windows.empty()) {
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children)
            windows.assign(children, children + count);
        if (children)
            XFree(children);
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
}

void setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, int32_t value)
{
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dictionary, key, number);
    CFRelease(number);
}

void setString(CFMutableDictionaryRef dictionary, CFStringRef key, std::string const& value)
{
    CFStringRef string = CFStringCreateWithCString(kCFAllocatorDefault, value.c_str(), kCFStringEncodingUTF8);
    if (!string)
        return;
    CFDictionarySetValue(dictionary, key, string);
    CFRelease(string);
}

} // namespace

namespace platform::coregraphics {

int32_t windowOwnerPID(unsigned long window)
{
    Display* dpy = platform::x11::display();
    auto pid = cardinals(dpy, window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid.empty())
        return int32_t(pid[0]);
    int eventBase, errorBase;
    if (!XResQueryExtension(dpy, &eventBase, &errorBase))
        return -1;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    int32_t answer = -1;
    if (XResQueryClientIds(dpy, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count; ++i) {
            pid_t p = XResGetClientPid(&values[i]);
            if (p > 0) {
                answer = int32_t(p);
                break;
            }
        }
        XResClientIdsDestroy(count, values);
    }
    return answer;
}

} // namespace platform::coregraphics

namespace {

// The body of CGWindowListCopyWindowInfo: one dictionary per window into
// `list`; `info` holds the one being filled, for the caller to release should
// this throw.
void appendWindowInfo(Display* dpy, Window root, std::vector<Window> const& windows, CGWindowListOption option,
                      CFMutableArrayRef list, CFMutableDictionaryRef& info)
{
    CGWindowListOption onScreen = CGWindowListOption(kCGWindowListOptionOnScreenOnly) |
                                  kCGWindowListOptionOnScreenAboveWindow | kCGWindowListOptionOnScreenBelowWindow;
    bool onScreenOnly = (option & onScreen) != 0;
    Atom typeDesktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    for (Window window : windows) {
        XWindowAttributes attributes;
        // A window may go away while the list is read; its requests then fail harmlessly.
        if (!XGetWindowAttributes(dpy, window, &attributes))
            continue;
        if (onScreenOnly && attributes.map_state != IsViewable)
            continue;
        if (option & kCGWindowListExcludeDesktopElements) {
            auto types = cardinals(dpy, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            if (std::find(types.begin(), types.end(), typeDesktop) != types.end())
                continue;
        }
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(dpy, window, root, 0, 0, &x, &y, &child);
        info = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                         &kCFTypeDictionaryValueCallBacks);
        setNumber(info, kCGWindowNumber, int32_t(window));
        setNumber(info, kCGWindowLayer, 0);
        int32_t pid = platform::coregraphics::windowOwnerPID(window);
        if (pid > 0) {
            setNumber(info, kCGWindowOwnerPID, pid);
            std::string owner = processName(pid);
            if (!owner.empty())
                setString(info, kCGWindowOwnerName, owner);
        }
        std::string name = windowName(dpy, window);
        if (!name.empty())
            setString(info, kCGWindowName, name);
        CFDictionaryRef bounds = CGRectCreateDictionaryRepresentation(
            CGRectMake(CGFloat(x), CGFloat(y), CGFloat(attributes.width), CGFloat(attributes.height)));
        CFDictionarySetValue(info, kCGWindowBounds, bounds);
        CFRelease(bounds);
        CFArrayAppendValue(list, info);
        CFRelease(info);
        info = nullptr;
    }
}

} // namespace

CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow)
{
    Display* dpy = platform::x11::display();
    Window root = DefaultRootWindow(dpy);
    std::vector<Window> windows = stackedWindows(dpy);
    auto relative = std::find(windows.begin(), windows.end(), Window(relativeToWindow));
    if (option & kCGWindowListOptionIncludingWindow) {
        windows.assign(1, Window(relativeToWindow));
    } else if (option & kCGWindowListOptionOnScreenAboveWindow) {
        windows.erase(relative, windows.end());
    } else if (option & kCGWindowListOptionOnScreenBelowWindow) {
        windows.erase(windows.begin(), relative == windows.end() ? relative : relative + 1);
    }
    CFMutableArrayRef list = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFMutableDictionaryRef info = nullptr;
    // The display may go away while the list is read (windowOwnerPID then
    // throws): what was made so far goes with the exception.
    try {
        appendWindowInfo(dpy, root, windows, option, list, info);
    } catch (...) {
        if (info)
            CFRelease(info);
        CFRelease(list);
        throw;
    }
    return list;
}


bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef dictionary, CGRect* rect)
{
    if (!dictionary || !rect)
        return false;
    double values[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, keys[i], kCFStringEncodingUTF8);
        const void* value = CFDictionaryGetValue(dictionary, key);
        CFRelease(key);
        if (!value || CFGetTypeID(value) != CFNumberGetTypeID())
            return false;
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberFloat64Type, &values[i]);
    }
    *rect = CGRectMake(CGFloat(values[0]), CGFloat(values[1]), CGFloat(values[2]), CGFloat(values[3]));
    return true;
}

CFDictionaryRef CGRectCreateDictionaryRepresentation(CGRect rect)
{
    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(kCFAllocatorDefault, 4, &kCFTypeDictionaryKeyCallBacks,
                                                                  &kCFTypeDictionaryValueCallBacks);
    double values[4] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    for (int i = 0; i < 4; ++i) {
        CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, keys[i], kCFStringEncodingUTF8);
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &values[i]);
        CFDictionarySetValue(dictionary, key, number);
        CFRelease(number);
        CFRelease(key);
    }
    return dictionary;
}
