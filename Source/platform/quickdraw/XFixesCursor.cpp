#include "platform/quickdraw/XFixesCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <mutex>

#include "ZELCapture/ZELException.h"
#include "platform/x11/X11Connection.h"

namespace platform::quickdraw {
namespace {

Display* fixesDisplay()
{
    Display* dpy = x11::display();
    static std::once_flag checked;
    static bool present = false;
    std::call_once(checked, [dpy] {
        int event = 0, error = 0;
        present = XFixesQueryExtension(dpy, &event, &error) != 0;
    });
    if (!present)
        throw SetupException("XFIXES extension is missing on display \"" + x11::displayName() + "\"", 0);
    return dpy;
}

uint32_t unpremultiply(uint32_t pixel)
{
    uint32_t a = pixel >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return pixel;
    auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (channel((pixel >> 16) & 0xFF) << 16) | (channel((pixel >> 8) & 0xFF) << 8)
        | channel(pixel & 0xFF);
}

} // namespace

void unpremultiplyCursorPixels(unsigned long const* pixels, size_t count, uint32_t* argbOut)
{
    for (size_t i = 0; i < count; ++i)
        argbOut[i] = unpremultiply(uint32_t(pixels[i] & 0xFFFFFFFFul));
}

CursorImage currentCursorImage()
{
    Display* dpy = fixesDisplay();
    CursorImage image;
    XFixesCursorImage* cursor = XFixesGetCursorImage(dpy);
    if (!cursor) {
        x11::throwIfLost();
        return image; // no cursor to show: an empty image
    }
    image.width = cursor->width;
    image.height = cursor->height;
    image.hotX = cursor->xhot;
    image.hotY = cursor->yhot;
    image.serial = cursor->cursor_serial;
    size_t count = size_t(image.width) * image.height;
    image.argb.resize(count);
    if (count && cursor->pixels)
        unpremultiplyCursorPixels(cursor->pixels, count, image.argb.data());
    XFree(cursor);
    return image;
}

bool showsSomething(CursorImage const& image)
{
    return std::any_of(image.argb.begin(), image.argb.end(), [](uint32_t p) { return (p >> 24) != 0; });
}

void pointerLocation(int* x, int* y)
{
    Display* dpy = x11::display();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
        // The pointer is on another screen of this display (its root position
        // still holds), or the server is gone.
        x11::throwIfLost();
    }
    *x = rootX;
    *y = rootY;
}

} // namespace platform::quickdraw
