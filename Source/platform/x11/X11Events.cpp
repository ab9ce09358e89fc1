#include "platform/x11/X11Events.h"

#include "platform/x11/X11Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::x11 {

namespace {

struct Registration {
    uint64_t token;
    int eventType;
    std::shared_ptr<EventCallback> callback;
};

// Everything the event thread shares with registering threads, under s_mutex.
std::mutex s_mutex;
std::condition_variable s_callbackDone;
std::vector<Registration> s_registrations;
uint64_t s_nextToken = 1;
uint64_t s_tokenInFlight = 0;
std::thread s_thread;
std::atomic<bool> s_stop{false};
std::atomic<std::thread::id> s_threadId{};
int s_wakePipe[2] = {-1, -1};

// Events that another thread's reply wait read off the socket sit in Xlib's queue
// without making the socket readable, so the wait is bounded.
constexpr int kPollMilliseconds = 10;

void dispatch(XEvent const& event)
{
    std::vector<Registration> matching;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        for (auto const& r : s_registrations)
            if (r.eventType == kAnyEventType || r.eventType == event.type)
                matching.push_back(r);
    }
    for (auto const& r : matching) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            bool stillRegistered = false;
            for (auto const& current : s_registrations)
                stillRegistered = stillRegistered || current.token == r.token;
            if (!stillRegistered)
                continue;
            s_tokenInFlight = r.token;
        }
        try {
            (*r.callback)(event);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "ZELCapture: an X event callback failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "ZELCapture: an X event callback failed\n");
        }
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_tokenInFlight = 0;
        }
        s_callbackDone.notify_all();
    }
}

void runEventLoop(Display* dpy)
{
    s_threadId = std::this_thread::get_id();
    std::vector<XEvent> events;
    // A lost connection ends the thread: nothing more can arrive, and the
    // socket would poll readable for ever.
    while (!s_stop && !connectionLost()) {
        events.clear();
        XLockDisplay(dpy);
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == GenericEvent)
                XGetEventData(dpy, &event.xcookie);
            events.push_back(event);
        }
        XUnlockDisplay(dpy);
        for (XEvent& event : events) {
            dispatch(event);
            if (event.type == GenericEvent && event.xcookie.data)
                XFreeEventData(dpy, &event.xcookie);
        }
        if (!events.empty())
            continue;
        if (connectionLost())
            break;
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {s_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, kPollMilliseconds) > 0 && (fds[1].revents & POLLIN)) {
            char drain[16];
            while (read(s_wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
    }
}

// Caller holds s_mutex.
void startThreadLocked(Display* dpy)
{
    if (s_thread.joinable())
        return;
    if (s_wakePipe[0] < 0) {
        if (pipe2(s_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            s_wakePipe[0] = s_wakePipe[1] = -1;
    }
    s_stop = false;
    s_thread = std::thread(runEventLoop, dpy);
}

} // namespace

uint64_t addEventCallback(int eventType, EventCallback callback)
{
    Display* dpy = display();
    std::lock_guard<std::mutex> lock(s_mutex);
    uint64_t token = s_nextToken++;
    s_registrations.push_back({token, eventType, std::make_shared<EventCallback>(std::move(callback))});
    startThreadLocked(dpy);
    return token;
}

bool removeEventCallback(uint64_t token)
{
    if (onEventThread())
        return false;
    std::unique_lock<std::mutex> lock(s_mutex);
    bool found = false;
    for (auto it = s_registrations.begin(); it != s_registrations.end(); ++it) {
        if (it->token == token) {
            s_registrations.erase(it);
            found = true;
            break;
        }
    }
    s_callbackDone.wait(lock, [token] { return s_tokenInFlight != token; });
    return found;
}

bool onEventThread()
{
    return s_threadId.load() == std::this_thread::get_id();
}

void shutdownEventThread()
{
    std::thread stopping;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_thread.joinable())
            return;
        s_stop = true;
        stopping = std::move(s_thread);
        s_registrations.clear();
    }
    if (s_wakePipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(s_wakePipe[1], &byte, 1);
        (void)ignored;
    }
    if (stopping.get_id() == std::this_thread::get_id())
        stopping.detach();
    else
        stopping.join();
    s_threadId = std::thread::id();
}

} // namespace platform::x11
