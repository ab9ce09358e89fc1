// Moving content for a screen nobody else draws on (a fresh virtual display):
// a window of slowly changing colour with a box bouncing across it, and the
// pointer circling, until it is killed or `--seconds` have passed.
//
//   zelscene [--seconds S]
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    double seconds = 0;
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0)
        seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "zelscene: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    Window window = XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);

    const auto start = std::chrono::steady_clock::now();
    const int box = std::max(40, height / 6);
    for (unsigned frame = 0;; ++frame) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0 && t >= seconds)
            break;
        const unsigned shade = unsigned(40 + 30 * std::sin(t));
        XSetForeground(display, gc, shade << 16 | shade << 8 | (shade + 40));
        XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
        const int x = int((width - box) * (0.5 + 0.5 * std::sin(t * 1.3)));
        const int y = int((height - box) * (0.5 + 0.5 * std::sin(t * 0.9 + 1)));
        XSetForeground(display, gc, (frame * 7 % 255) << 16 | 0xc000 | 0x40);
        XFillRectangle(display, window, gc, x, y, unsigned(box), unsigned(box));
        XWarpPointer(display, None, root, 0, 0, 0, 0, int(width / 2 + width / 4 * std::cos(t * 2)),
                     int(height / 2 + height / 4 * std::sin(t * 2)));
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    XCloseDisplay(display);
    return 0;
}
