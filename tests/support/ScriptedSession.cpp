#include "support/ScriptedSession.h"

#include "support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace zeltest {

namespace {

constexpr int kTitle = 14; // the dragged window's title stripe
constexpr int kDragged = 120;
const char kText[] = "the quick brown fox jumps over the lazy dog ";

} // namespace

struct ScriptedSession::Client {
    Display* display = nullptr;
    Window editor = 0;
    Window dragged = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    mutable std::mutex mutex; // guards text
    std::string text;
    std::atomic<int> dragX{0}, dragY{0}; // the dragged window's position (read by the script)
    bool dragging = false;
    int grabX = 0, grabY = 0; // where the title was grabbed, in the window
};

ScriptedSession::ScriptedSession(SessionArea area) : m_client(new Client), m_area(area)
{
    Client& c = *m_client;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) {
        delete m_client;
        throw std::runtime_error("ScriptedSession: cannot open the display");
    }
    Display* dpy = c.display;
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(dpy, screen);
    attributes.event_mask = ExposureMask | KeyPressMask;
    c.editor = XCreateWindow(dpy, root, area.x + 10, area.y + 10, unsigned(area.width - 20),
                             unsigned(area.height / 2 - 20), 1, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    attributes.background_pixel = 0x3070b0;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    c.dragX = area.x + 20;
    c.dragY = area.y + area.height / 2 + 10;
    c.dragged = XCreateWindow(dpy, root, c.dragX.load(), c.dragY.load(), kDragged, kDragged * 2 / 3, 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask,
                              &attributes);
    c.gc = XCreateGC(dpy, c.editor, 0, nullptr);
    c.font = XLoadQueryFont(dpy, "fixed");
    if (c.font)
        XSetFont(dpy, c.gc, c.font->fid);
    XMapRaised(dpy, c.editor);
    XMapRaised(dpy, c.dragged);
    XSync(dpy, False);
    // Mapped windows are viewable once the server has processed the maps.
    XSetInputFocus(dpy, c.editor, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
    m_thread = std::thread([this] { eventLoop(); });
}

ScriptedSession::~ScriptedSession()
{
    m_stop = true;
    m_thread.join();
    Client& c = *m_client;
    if (c.font)
        XFreeFont(c.display, c.font);
    XFreeGC(c.display, c.gc);
    XDestroyWindow(c.display, c.dragged);
    XDestroyWindow(c.display, c.editor);
    XCloseDisplay(c.display);
    delete m_client;
}

std::string ScriptedSession::typed() const
{
    std::lock_guard<std::mutex> lock(m_client->mutex);
    return m_client->text;
}

void ScriptedSession::eventLoop()
{
    Client& c = *m_client;
    Display* dpy = c.display;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    auto drawTitle = [&] {
        XSetForeground(dpy, c.gc, 0xe0e0e0);
        XFillRectangle(dpy, c.dragged, c.gc, 0, 0, kDragged, kTitle);
    };
    auto drawText = [&] {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            text = c.text;
        }
        XSetForeground(dpy, c.gc, 0x000000);
        const int perLine = 60;
        for (size_t at = 0, line = 0; at < text.size(); at += perLine, ++line)
            XDrawString(dpy, c.editor, c.gc, 6, 16 + 14 * int(line), text.data() + at,
                        int(std::min<size_t>(perLine, text.size() - at)));
    };
    while (!m_stop.load()) {
        if (!XPending(dpy)) {
            poll(&fd, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        switch (event.type) {
        case Expose:
            if (event.xexpose.window == c.editor)
                drawText();
            else
                drawTitle();
            break;
        case KeyPress: {
            char buffer[8];
            KeySym keysym = 0;
            const int n = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(c.mutex);
                c.text.append(buffer, size_t(n));
            }
            drawText();
            break;
        }
        case ButtonPress:
            if (event.xbutton.button == Button1 && event.xbutton.y < kTitle) {
                c.dragging = true;
                c.grabX = event.xbutton.x;
                c.grabY = event.xbutton.y;
            }
            break;
        case MotionNotify:
            if (c.dragging) {
                c.dragX = event.xmotion.x_root - c.grabX;
                c.dragY = event.xmotion.y_root - c.grabY;
                XMoveWindow(dpy, c.dragged, c.dragX.load(), c.dragY.load());
                ++m_moves;
            }
            break;
        case ButtonRelease:
            c.dragging = false;
            break;
        default:
            break;
        }
        XFlush(dpy);
    }
}

void ScriptedSession::play(double seconds)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const SessionArea a = m_area;
    const int cx = a.x + a.width / 2, cy = a.y + a.height / 2;
    size_t next = 0;
    bool held = false;
    int dragStartX = 0, dragStartY = 0;
    for (int step = 0;; ++step) {
        const double t = std::chrono::duration<double>(clock::now() - start).count();
        if (t >= seconds)
            break;
        // Drags in [2, 3.5) and [6, 7.5) seconds: the window goes right, then back.
        const double phase = std::fmod(t, 4.0);
        const bool dragTime = t >= 2.0 && phase >= 2.0 && phase < 3.5;
        if (dragTime && !held) {
            dragStartX = m_client->dragX + 10;
            dragStartY = m_client->dragY + kTitle / 2;
            movePointer(dragStartX, dragStartY);
            pressButton(1);
            held = true;
        } else if (dragTime) {
            const double progress = (phase - 2.0) / 1.5;
            const int reach = a.width - kDragged - 60;
            const int dx = int(reach * (int(t / 4.0) % 2 == 0 ? progress : -progress));
            movePointer(dragStartX + dx, dragStartY - int(20 * std::sin(progress * M_PI)));
        } else {
            if (held) {
                releaseButton(1);
                held = false;
            }
            movePointer(cx + int(a.width / 3 * std::cos(t * 2.2)), cy + int(a.height / 3 * std::sin(t * 1.7)));
        }
        if (step % 2 == 0) {
            const char ch = kText[next++ % (sizeof kText - 1)];
            const unsigned long keysym = ch == ' ' ? XK_space : XStringToKeysym(std::string(1, ch).c_str());
            pressKey(keysym);
            releaseKey(keysym);
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(30 * (step + 1)));
    }
    if (held)
        releaseButton(1);
    // The session's own client catches up with the last input.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace zeltest
