#include "platform/carbon/ProcessManager.h"

#include "platform/coregraphics/CGWindowList.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cerrno>

namespace {

Window activeWindow(Display* dpy)
{
    Atom property = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1)
        window = Window(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    if (window)
        return window;
    // No window manager: the focus window's top-level window.
    int revert;
    XGetInputFocus(dpy, &window, &revert);
    if (window == PointerRoot || window == None)
        return 0;
    Window root = DefaultRootWindow(dpy);
    for (;;) {
        Window rootReturn, parent;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, window, &rootReturn, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

bool processExists(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

OSStatus GetFrontProcess(ProcessSerialNumber* psn)
{
    if (!psn)
        return procNotFound;
    *psn = {0, 0};
    Window window = activeWindow(platform::x11::display());
    if (!window)
        return procNotFound;
    int32_t pid = platform::coregraphics::windowOwnerPID(window);
    if (pid <= 0)
        return procNotFound;
    psn->lowLongOfPSN = uint32_t(pid);
    return 0;
}

OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid)
{
    if (!psn || !pid || psn->highLongOfPSN != 0 || !processExists(pid_t(psn->lowLongOfPSN)))
        return procNotFound;
    *pid = pid_t(psn->lowLongOfPSN);
    return 0;
}

OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn)
{
    if (!psn || !processExists(pid))
        return procNotFound;
    *psn = {0, uint32_t(pid)};
    return 0;
}
