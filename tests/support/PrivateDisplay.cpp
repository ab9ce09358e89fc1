#include "support/PrivateDisplay.h"

#include "platform/x11/X11Connection.h"
#include "support/TestClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zeltest {

namespace {

std::mutex s_mutex;
std::string s_display;
PrivateDisplayOptions s_options;
std::vector<pid_t> s_children; // started in this order, stopped in reverse

// SIGTERM, then SIGKILL after 5 s; reaps the process.
void stopProcess(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

void stopChildren()
{
    for (auto it = s_children.rbegin(); it != s_children.rend(); ++it)
        stopProcess(*it);
    s_children.clear();
}

// fork + exec, so the child can ask to die with us (a crashed test leaves no server behind).
pid_t spawn(std::vector<std::string> const& argv, int displayFd)
{
    std::vector<char*> args;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        if (displayFd >= 0 && displayFd != 3) {
            dup2(displayFd, 3);
            close(displayFd);
        }
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Starts an Xvfb; answers its display name and stores its pid in `server`.
// Throws std::runtime_error (with no server left running) when it does not come up.
std::string startXvfb(PrivateDisplayOptions const& options, pid_t* server)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    pid_t pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                       "+extension", "XTEST", "+extension", "RANDR"},
                      fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&pfd, 1, 200) <= 0)
            continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        stopProcess(pid);
        throw std::runtime_error("Xvfb did not report a display number");
    }
    *server = pid;
    return ":" + number;
}

void startWindowManager(std::string const& display)
{
    pid_t pid = spawn({"openbox", "--sm-disable"}, -1);
    if (pid < 0)
        throw std::runtime_error("cannot start openbox");
    s_children.push_back(pid);
    Display* check = XOpenDisplay(display.c_str());
    if (!check)
        throw std::runtime_error("cannot open the private display " + display);
    Atom supporting = XInternAtom(check, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(check, DefaultRootWindow(check), supporting, 0, 1, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            count > 0)
            ready = true;
        if (data)
            XFree(data);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The check window comes early in the manager's start; map requests made before
    // it reads events can be dropped. A probe window it has taken into its client
    // list shows that it manages windows now.
    bool managing = false;
    if (ready) {
        Window probe = XCreateSimpleWindow(check, DefaultRootWindow(check), 0, 0, 10, 10, 0, 0, 0);
        Atom clients = XInternAtom(check, "_NET_CLIENT_LIST", False);
        for (int i = 0; i < 100 && !managing; ++i) {
            XMapWindow(check, probe);
            XSync(check, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Atom type;
            int format;
            unsigned long count = 0, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(check, DefaultRootWindow(check), clients, 0, 1024, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                data && format == 32) {
                auto* ids = reinterpret_cast<unsigned long*>(data);
                for (unsigned long k = 0; k < count; ++k)
                    managing = managing || ids[k] == probe;
            }
            if (data)
                XFree(data);
        }
        XDestroyWindow(check, probe);
        XSync(check, False);
    }
    XCloseDisplay(check);
    if (!ready || !managing)
        throw std::runtime_error("openbox did not start managing windows on " + display);
}

} // namespace

void setMonitors(std::vector<MonitorRect> const& monitors)
{
    Display* dpy = testClientDisplay();
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* resources = XRRGetScreenResources(dpy, root);
    if (!resources || resources->noutput < 1)
        throw std::runtime_error("the display has no RandR output");
    int count = 0;
    XRRMonitorInfo* existing = XRRGetMonitors(dpy, root, False, &count);
    // Only monitors made here can go; the server's own ones follow its outputs.
    for (int i = 0; existing && i < count; ++i) {
        char* name = XGetAtomName(dpy, existing[i].name);
        if (name && std::string(name).rfind("ZEL_TEST_MONITOR_", 0) == 0)
            XRRDeleteMonitor(dpy, root, existing[i].name);
        if (name)
            XFree(name);
    }
    if (existing)
        XRRFreeMonitors(existing);
    for (size_t i = 0; i < monitors.size(); ++i) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(dpy, i == 0 ? 1 : 0);
        std::string name = "ZEL_TEST_MONITOR_" + std::to_string(i);
        monitor->name = XInternAtom(dpy, name.c_str(), False);
        monitor->primary = i == 0 ? True : False;
        monitor->x = monitors[i].x;
        monitor->y = monitors[i].y;
        monitor->width = monitors[i].width;
        monitor->height = monitors[i].height;
        monitor->mwidth = monitors[i].width / 4;
        monitor->mheight = monitors[i].height / 4;
        if (i == 0)
            monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(dpy, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XRRFreeScreenResources(resources);
    XSync(dpy, False);
}

bool canStartPrivateDisplay()
{
    return system("command -v Xvfb >/dev/null 2>&1") == 0;
}

std::string const& usePrivateDisplay(PrivateDisplayOptions const& options)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_display.empty()) {
        if (options.width != s_options.width || options.height != s_options.height)
            throw std::logic_error("this process's private display already has another size");
        if (options.windowManager && !s_options.windowManager) {
            startWindowManager(s_display);
            s_options.windowManager = true;
        }
        return s_display;
    }
    // Earlier tests of the process may have opened the framework's connection to
    // the shared display; it reopens to the private one on its next use.
    platform::x11::closeConnectionForTesting();
    if (testClientIsOpen())
        throw std::logic_error("the test client already drew or moved the pointer on the shared display: "
                               "start the private display first");
    pid_t server = -1;
    std::string display = startXvfb(options, &server);
    s_children.push_back(server);
    static bool hooked = false;
    if (!hooked) {
        std::atexit(stopChildren);
        hooked = true;
    }
    setenv("DISPLAY", display.c_str(), 1);
    if (options.windowManager)
        startWindowManager(display);
    s_options = options;
    s_display = display;
    return s_display;
}

DisposableDisplay::DisposableDisplay(PrivateDisplayOptions const& options)
    : m_name(startXvfb(options, &m_server))
{
}

DisposableDisplay::~DisposableDisplay() { stop(); }

void DisposableDisplay::kill()
{
    if (m_server <= 0)
        return;
    ::kill(m_server, SIGKILL);
    int status = 0;
    waitpid(m_server, &status, 0);
    m_server = -1;
}

void DisposableDisplay::stop()
{
    if (m_server > 0)
        stopProcess(m_server);
    m_server = -1;
}

} // namespace zeltest
