#include "support/DrawingClient.h"

#include "support/TestClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace zeltest {

uint32_t testPatternPixel(int x, int y)
{
    uint32_t r = uint32_t(x * 7 + y) & 0xff;
    uint32_t g = uint32_t(y * 5 + x * 3 + 40) & 0xff;
    uint32_t b = uint32_t((x ^ (y * 3)) + 90) & 0xff;
    return (r << 16) | (g << 8) | b;
}

// Connects on first drawing, so a fixture may hold one before it starts its display.
DrawingClient::DrawingClient() = default;

DrawingClient::~DrawingClient()
{
    clear();
}

void DrawingClient::fillScreen(uint32_t rgb)
{
    Display* dpy = testClientDisplay();
    Window root = DefaultRootWindow(dpy);
    XSetWindowBackground(dpy, root, rgb);
    XClearWindow(dpy, root);
    XSync(dpy, False);
}

unsigned long DrawingClient::makeWindow(int x, int y, int width, int height, bool overrideRedirect)
{
    Display* dpy = testClientDisplay();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = overrideRedirect ? True : False;
    attributes.background_pixel = 0;
    Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(width), unsigned(height), 0,
                                  CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    m_windows.push_back(window);
    return window;
}

unsigned long DrawingClient::showPattern(int x, int y, int width, int height)
{
    Display* dpy = testClientDisplay();
    if (DefaultDepth(dpy, DefaultScreen(dpy)) != 24)
        throw std::runtime_error("the test pattern needs a 24-bit screen");
    Window window = makeWindow(x, y, width, height, true);
    int screen = DefaultScreen(dpy);
    Pixmap pixmap = XCreatePixmap(dpy, window, unsigned(width), unsigned(height), 24);
    // A 32-bit ZPixmap image; Xlib frees the pixel memory with the image.
    char* pixels = static_cast<char*>(std::malloc(size_t(width) * size_t(height) * 4));
    XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap, 0, pixels, unsigned(width),
                                 unsigned(height), 32, 0);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            XPutPixel(image, column, row, testPatternPixel(column, row));
    GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(dpy, gc);
    XDestroyImage(image);
    // The server repaints a background pixmap by itself whenever the window is exposed.
    XSetWindowBackgroundPixmap(dpy, window, pixmap);
    XFreePixmap(dpy, pixmap);
    XMapRaised(dpy, window);
    XSync(dpy, False);
    return window;
}

void DrawingClient::showRectangles(std::vector<ColouredRect> const& rects)
{
    Display* dpy = testClientDisplay();
    for (auto const& r : rects) {
        Window window = makeWindow(r.x, r.y, r.width, r.height, true);
        XSetWindowBackground(dpy, window, r.rgb);
        XMapRaised(dpy, window);
    }
    XSync(dpy, False);
}

unsigned long DrawingClient::showManagedWindow(int x, int y, int width, int height, uint32_t rgb)
{
    Display* dpy = testClientDisplay();
    Window window = makeWindow(x, y, width, height, false);
    XSetWindowBackground(dpy, window, rgb);
    XMapRaised(dpy, window);
    XSync(dpy, False);
    return window;
}

void DrawingClient::destroyWindow(unsigned long window)
{
    Display* dpy = testClientDisplay();
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
}

void DrawingClient::clear()
{
    if (m_windows.empty())
        return;
    Display* dpy = testClientDisplay();
    for (unsigned long window : m_windows)
        XDestroyWindow(dpy, window);
    m_windows.clear();
    XSync(dpy, False);
}

} // namespace zeltest
