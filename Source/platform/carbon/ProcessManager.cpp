#include "platform/carbon/ProcessManager.h"

#include "platform/carbon/AppleEvents.h"
#include "platform/coregraphics/CGWindowList.h"
#include "platform/quicktime/Movies.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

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

// The owners of the top-level windows, for a server without X-Resource 1.2.
std::vector<pid_t> windowOwners(Display* dpy)
{
    std::vector<pid_t> pids;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count; ++i) {
            int32_t pid = platform::coregraphics::windowOwnerPID(children[i]);
            if (pid > 0)
                pids.push_back(pid_t(pid));
        }
    }
    if (children)
        XFree(children);
    return pids;
}

std::string firstLine(std::string const& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

pid_t parentOf(pid_t pid)
{
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state;
    int ppid = 0;
    return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? pid_t(ppid) : 0;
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

namespace platform::carbon {

std::vector<pid_t> sessionProcesses()
{
    Display* dpy = platform::x11::display();
    std::vector<pid_t> pids;
    int eventBase, errorBase, major = 0, minor = 0;
    bool clientIds = XResQueryExtension(dpy, &eventBase, &errorBase) && XResQueryVersion(dpy, &major, &minor) &&
                     (major > 1 || (major == 1 && minor >= 2));
    if (clientIds) {
        XResClientIdSpec every{None, XRES_CLIENT_ID_PID_MASK}; // None: every client
        long count = 0;
        XResClientIdValue* values = nullptr;
        if (XResQueryClientIds(dpy, 1, &every, &count, &values) == Success) {
            for (long i = 0; i < count; ++i) {
                pid_t pid = XResGetClientPid(&values[i]);
                if (pid > 0)
                    pids.push_back(pid);
            }
            XResClientIdsDestroy(count, values);
        } else {
            clientIds = false;
        }
    }
    if (!clientIds)
        pids = windowOwners(dpy);
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t pid) { return !processExists(pid); }), pids.end());
    return pids;
}

} // namespace platform::carbon

OSStatus GetNextProcess(ProcessSerialNumber* psn)
{
    if (!psn)
        return paramErr;
    const uint32_t after = psn->highLongOfPSN == 0 ? psn->lowLongOfPSN : 0;
    for (pid_t pid : platform::carbon::sessionProcesses()) {
        if (uint32_t(pid) > after) {
            *psn = {0, uint32_t(pid)};
            return noErr;
        }
    }
    *psn = {0, kNoProcess};
    return procNotFound;
}

OSStatus GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info)
{
    if (!psn || !info || info->processInfoLength != sizeof(ProcessInfoRec))
        return paramErr;
    pid_t pid = psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kCurrentProcess ? getpid()
                                                                                 : pid_t(psn->lowLongOfPSN);
    if (psn->highLongOfPSN != 0 || !processExists(pid))
        return procNotFound;
    const std::string proc = "/proc/" + std::to_string(pid);
    info->processNumber = {0, uint32_t(pid)};
    info->processType = FOUR_CHAR_CODE("APPL");
    OSType signature = platform::carbon::registeredSignature(pid);
    info->processSignature = signature ? signature : FOUR_CHAR_CODE("????");
    info->processLauncher = {0, uint32_t(parentOf(pid))};
    if (info->processName) {
        std::string name = firstLine(proc + "/comm").substr(0, 31);
        info->processName[0] = uint8_t(name.size());
        std::memcpy(info->processName + 1, name.data(), name.size());
    }
    if (info->processAppSpec) {
        char path[sizeof info->processAppSpec->path];
        ssize_t n = readlink((proc + "/exe").c_str(), path, sizeof path - 1);
        // A process whose executable cannot be read (another user's) has no application file.
        path[n > 0 ? n : 0] = '\0';
        std::memcpy(info->processAppSpec->path, path, size_t(n > 0 ? n : 0) + 1);
    }
    return noErr;
}
