#include "platform/coregraphics/ScreenPixels.h"

#include "platform/coregraphics/CGDisplay.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform::coregraphics {

namespace {

std::mutex s_grabMutex; // guards everything below
std::atomic<bool> s_shmEnabled{true};
std::atomic<bool> s_lastUsedShm{false};

// One segment, grown to the largest grab, attached to the server once.
struct SharedSegment {
    XShmSegmentInfo info{};
    size_t size = 0;
    bool attached = false;
    bool unusable = false; // the server cannot share memory with us
    XImage* image = nullptr; // header for the last grab size
    int imageWidth = 0, imageHeight = 0;
};
SharedSegment s_shm;

PixelRect intersect(PixelRect a, PixelRect b)
{
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0)
        return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void fillBlack(uint8_t* row, int pixels)
{
    static const uint8_t black[4] = {0, 0, 0, 255}; // alpha in the 4th byte for both orders
    for (int i = 0; i < pixels; ++i)
        std::memcpy(row + size_t(i) * 4, black, 4);
}

void dropImageHeader(Display*)
{
    if (s_shm.image) {
        s_shm.image->data = nullptr; // the segment is not Xlib's to free
        XDestroyImage(s_shm.image);
        s_shm.image = nullptr;
    }
}

void releaseSegment(Display* dpy)
{
    dropImageHeader(dpy);
    if (s_shm.attached) {
        XShmDetach(dpy, &s_shm.info);
        XSync(dpy, False);
        s_shm.attached = false;
    }
    if (s_shm.info.shmaddr) {
        shmdt(s_shm.info.shmaddr);
        s_shm.info.shmaddr = nullptr;
    }
    s_shm.size = 0;
}

// Answers the header of a shared image of the size, or null when memory cannot be shared.
XImage* sharedImage(Display* dpy, int width, int height)
{
    if (s_shm.unusable || !XShmQueryExtension(dpy))
        return nullptr;
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    size_t needed = size_t(width) * size_t(height) * 4;
    if (needed > s_shm.size) {
        releaseSegment(dpy);
        int id = shmget(IPC_PRIVATE, needed, IPC_CREAT | 0600);
        if (id < 0) {
            s_shm.unusable = true;
            return nullptr;
        }
        void* addr = shmat(id, nullptr, 0);
        s_shm.info.shmid = id;
        s_shm.info.shmaddr = addr == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(addr);
        s_shm.info.readOnly = False;
        bool ok = s_shm.info.shmaddr != nullptr;
        if (ok) {
            platform::x11::ErrorTrap trap;
            XShmAttach(dpy, &s_shm.info);
            ok = trap.error().errorCode == Success;
        }
        // Marked for removal now: it goes when both sides have detached, even if we crash.
        shmctl(id, IPC_RMID, nullptr);
        if (!ok) {
            if (s_shm.info.shmaddr)
                shmdt(s_shm.info.shmaddr);
            s_shm.info.shmaddr = nullptr;
            s_shm.unusable = true;
            return nullptr;
        }
        s_shm.attached = true;
        s_shm.size = needed;
    }
    if (!s_shm.image || s_shm.imageWidth != width || s_shm.imageHeight != height) {
        dropImageHeader(dpy);
        s_shm.image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, s_shm.info.shmaddr, &s_shm.info,
                                      unsigned(width), unsigned(height));
        s_shm.imageWidth = width;
        s_shm.imageHeight = height;
        if (!s_shm.image || size_t(s_shm.image->bytes_per_line) * size_t(height) > s_shm.size) {
            dropImageHeader(dpy);
            return nullptr;
        }
    }
    return s_shm.image;
}

int lowBit(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (!mask)
        return 0;
    unsigned long value = (pixel & mask) >> lowBit(mask);
    unsigned long max = mask >> lowBit(mask);
    return uint8_t(value * 255 / max);
}

// The common 24-bit TrueColor layout: 32-bit little-endian words 0x00RRGGBB.
bool isPackedBGRX(XImage const* image)
{
    return image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
           image->blue_mask == 0xff && image->byte_order == LSBFirst;
}

void convertRow(XImage* image, int row, int width, uint8_t* out, PixelOrder order)
{
    if (isPackedBGRX(image)) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(image->data) + size_t(row) * size_t(image->bytes_per_line);
        if (order == PixelOrder::BGRA) {
            for (int i = 0; i < width; ++i) {
                uint32_t v;
                std::memcpy(&v, in + size_t(i) * 4, 4);
                v |= 0xff000000u;
                std::memcpy(out + size_t(i) * 4, &v, 4);
            }
        } else {
            for (int i = 0; i < width; ++i) {
                uint32_t v;
                std::memcpy(&v, in + size_t(i) * 4, 4);
                v = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
                std::memcpy(out + size_t(i) * 4, &v, 4);
            }
        }
        return;
    }
    for (int i = 0; i < width; ++i) {
        unsigned long pixel = XGetPixel(image, i, row);
        uint8_t r = channel(pixel, image->red_mask), g = channel(pixel, image->green_mask),
                b = channel(pixel, image->blue_mask);
        uint8_t* p = out + size_t(i) * 4;
        if (order == PixelOrder::BGRA) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        } else {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
        p[3] = 255;
    }
}

// Blacks out the parts of the grabbed rows that no display shows (root-window
// areas between or beside differently sized monitors).
void blackOutsideDisplays(DisplayList const& list, PixelRect grabbed, PixelRect request, uint8_t* dest,
                          ptrdiff_t rowStride)
{
    bool rootCovered = false;
    for (int i = 0; i < list.count; ++i) {
        auto const& d = list.displays[i];
        if (d.x <= 0 && d.y <= 0 && d.x + d.width >= list.rootWidth && d.y + d.height >= list.rootHeight)
            rootCovered = true;
    }
    if (rootCovered)
        return;
    for (int y = grabbed.y; y < grabbed.y + grabbed.height; ++y) {
        uint8_t* row = dest + (y - request.y) * rowStride;
        for (int x = grabbed.x; x < grabbed.x + grabbed.width;) {
            int coveredUntil = x;
            int nextCovered = grabbed.x + grabbed.width;
            for (int i = 0; i < list.count; ++i) {
                auto const& d = list.displays[i];
                if (y < d.y || y >= d.y + d.height)
                    continue;
                if (x >= d.x && x < d.x + d.width)
                    coveredUntil = std::max(coveredUntil, d.x + d.width);
                else if (d.x > x)
                    nextCovered = std::min(nextCovered, d.x);
            }
            if (coveredUntil > x) {
                x = coveredUntil;
            } else {
                fillBlack(row + size_t(x - request.x) * 4, nextCovered - x);
                x = nextCovered;
            }
        }
    }
}

} // namespace

bool grabScreenPixels(PixelRect rect, uint8_t* dest, ptrdiff_t rowStride, PixelOrder order, PixelRect const* clip)
{
    if (rect.width <= 0 || rect.height <= 0 || !dest)
        return true;
    Display* dpy = platform::x11::display();
    DisplayList list = currentDisplays();
    PixelRect source = intersect(rect, {0, 0, list.rootWidth, list.rootHeight});
    if (clip)
        source = intersect(source, *clip);

    // Black around the part the screen can give.
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        uint8_t* row = dest + (y - rect.y) * rowStride;
        if (source.width == 0 || y < source.y || y >= source.y + source.height) {
            fillBlack(row, rect.width);
            continue;
        }
        fillBlack(row, source.x - rect.x);
        fillBlack(row + size_t(source.x + source.width - rect.x) * 4, rect.x + rect.width - source.x - source.width);
    }
    if (source.width == 0)
        return true;

    std::lock_guard<std::mutex> lock(s_grabMutex);
    Window root = RootWindow(dpy, DefaultScreen(dpy));
    XImage* image = nullptr;
    bool shared = false;
    if (s_shmEnabled) {
        image = sharedImage(dpy, source.width, source.height);
        if (image && XShmGetImage(dpy, root, image, source.x, source.y, AllPlanes))
            shared = true;
        else
            image = nullptr;
    }
    if (!image)
        image = XGetImage(dpy, root, source.x, source.y, unsigned(source.width), unsigned(source.height), AllPlanes,
                          ZPixmap);
    s_lastUsedShm = shared;
    bool ok = image != nullptr;
    for (int row = 0; row < source.height; ++row) {
        uint8_t* out = dest + (source.y + row - rect.y) * rowStride + size_t(source.x - rect.x) * 4;
        if (ok)
            convertRow(image, row, source.width, out, order);
        else
            fillBlack(out, source.width);
    }
    if (image && !shared)
        XDestroyImage(image);
    if (ok)
        blackOutsideDisplays(list, source, rect, dest, rowStride);
    return ok;
}

void setSharedMemoryGrabsEnabled(bool enabled)
{
    s_shmEnabled = enabled;
}

bool lastGrabUsedSharedMemory()
{
    return s_lastUsedShm;
}

} // namespace platform::coregraphics
