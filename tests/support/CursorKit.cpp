#include "support/CursorKit.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/TestClient.h"

namespace zeltest {

namespace {

Pixmap bitmapOf(Display* dpy, std::vector<const char*> const& rows, unsigned width, unsigned height)
{
    unsigned rowBytes = (width + 7) / 8;
    std::vector<char> bits(rowBytes * height, 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            if (rows[y][x] == '1')
                bits[y * rowBytes + x / 8] |= char(1 << (x % 8)); // XBM: least significant bit first
    return XCreateBitmapFromData(dpy, DefaultRootWindow(dpy), bits.data(), width, height);
}

XColor colour(uint32_t rgb)
{
    XColor c = {};
    c.red = uint16_t(((rgb >> 16) & 0xFF) * 257);
    c.green = uint16_t(((rgb >> 8) & 0xFF) * 257);
    c.blue = uint16_t((rgb & 0xFF) * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
}

} // namespace

void showRootCursor(std::vector<const char*> const& shape, std::vector<const char*> const& mask, uint32_t foreground,
                    uint32_t background, int hotX, int hotY)
{
    Display* dpy = testClientDisplay();
    unsigned height = unsigned(shape.size());
    unsigned width = unsigned(std::strlen(shape.at(0)));
    uint64_t before = referenceCursor().serial;
    Pixmap source = bitmapOf(dpy, shape, width, height);
    Pixmap maskMap = bitmapOf(dpy, mask, width, height);
    XColor fg = colour(foreground), bg = colour(background);
    Cursor cursor = XCreatePixmapCursor(dpy, source, maskMap, &fg, &bg, unsigned(hotX), unsigned(hotY));
    XDefineCursor(dpy, DefaultRootWindow(dpy), cursor);
    XFreeCursor(dpy, cursor);
    XFreePixmap(dpy, source);
    XFreePixmap(dpy, maskMap);
    XSync(dpy, False);
    for (int i = 0; i < 500 && referenceCursor().serial == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ReferenceCursor referenceCursor()
{
    Display* dpy = testClientDisplay();
    int event = 0, error = 0;
    if (!XFixesQueryExtension(dpy, &event, &error))
        throw std::runtime_error("the display has no XFIXES extension");
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    ReferenceCursor reference;
    if (!image)
        return reference;
    reference.width = image->width;
    reference.height = image->height;
    reference.hotX = image->xhot;
    reference.hotY = image->yhot;
    reference.serial = image->cursor_serial;
    for (size_t i = 0; i < size_t(image->width) * image->height; ++i)
        reference.argb.push_back(uint32_t(image->pixels[i] & 0xFFFFFFFFul));
    XFree(image);
    return reference;
}

} // namespace zeltest
