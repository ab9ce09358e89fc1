#include "platform/coregraphics/ScreenMemory.h"

#include "platform/coregraphics/CGDisplay.h"
#include "platform/coregraphics/CGObjects.h"
#include "platform/coregraphics/CGPixelKernels.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

namespace platform::coregraphics {

namespace {

std::mutex s_mutex; // guards everything below

struct Segment {
    XShmSegmentInfo info{};
    size_t size = 0;
    bool contains(uint8_t const* p, size_t bytes) const
    {
        auto const* base = reinterpret_cast<uint8_t const*>(info.shmaddr);
        return p >= base && bytes <= size && size_t(p - base) <= size - bytes;
    }
};
std::vector<Segment> s_segments;

// What the server composites a frame through: a pixmap over the frame's own
// memory and a picture of it in the frame's channel order. Made at the first
// grab into a frame, kept until its memory is freed.
struct FrameTarget {
    uint8_t* frame;
    int width, height;
    PixelOrder order;
    Pixmap pixmap;
    Picture picture;
};
std::vector<FrameTarget> s_targets;

// An image header over rows of a frame, for the server's image grab.
struct FrameImage {
    uint8_t* data;
    int width, height;
    XImage* image;
};
std::vector<FrameImage> s_images;

enum class Support { Unknown, Yes, No };
Support s_render = Support::Unknown;
Picture s_rootPicture = 0;
XRenderPictFormat* s_formats[2] = {nullptr, nullptr}; // by PixelOrder

Segment* segmentHolding(uint8_t const* p, size_t bytes)
{
    for (auto& segment : s_segments)
        if (segment.contains(p, bytes))
            return &segment;
    return nullptr;
}

// The server composites the root window into shared pixmaps: it needs RENDER,
// pixmaps in shared memory, and a picture format for the frame's order.
bool renderUsable(Display* dpy)
{
    if (s_render != Support::Unknown)
        return s_render == Support::Yes;
    s_render = Support::No;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XRenderQueryExtension(dpy, &eventBase, &errorBase) || !XShmQueryVersion(dpy, &major, &minor, &pixmaps)
        || !pixmaps || XShmPixmapFormat(dpy) != ZPixmap)
        return false;
    int screen = DefaultScreen(dpy);
    XRenderPictFormat* rootFormat = XRenderFindVisualFormat(dpy, DefaultVisual(dpy, screen));
    if (!rootFormat)
        return false;
    auto find = [&](int red, int green, int blue, int alpha) {
        XRenderPictFormat wanted{};
        wanted.type = PictTypeDirect;
        wanted.depth = 32;
        wanted.direct.red = short(red);
        wanted.direct.redMask = 0xff;
        wanted.direct.green = short(green);
        wanted.direct.greenMask = 0xff;
        wanted.direct.blue = short(blue);
        wanted.direct.blueMask = 0xff;
        wanted.direct.alpha = short(alpha);
        wanted.direct.alphaMask = 0xff;
        unsigned long mask = PictFormatType | PictFormatDepth | PictFormatRed | PictFormatRedMask | PictFormatGreen
            | PictFormatGreenMask | PictFormatBlue | PictFormatBlueMask | PictFormatAlpha | PictFormatAlphaMask;
        return XRenderFindFormat(dpy, mask, &wanted, 0);
    };
    // Shifts within the little-endian word: bytes B,G,R,A and R,G,B,A in memory.
    s_formats[int(PixelOrder::BGRA)] = find(16, 8, 0, 24);
    s_formats[int(PixelOrder::RGBA)] = find(0, 8, 16, 24);
    XRenderPictureAttributes attributes{};
    attributes.subwindow_mode = IncludeInferiors; // what the screen shows, windows included
    platform::x11::ErrorTrap trap;
    s_rootPicture = XRenderCreatePicture(dpy, RootWindow(dpy, screen), rootFormat, CPSubwindowMode, &attributes);
    if (trap.error().errorCode != Success || !s_rootPicture) {
        s_rootPicture = 0;
        return false;
    }
    s_render = Support::Yes;
    return true;
}

FrameTarget* targetFor(Display* dpy, Segment& segment, uint8_t* frame, int width, int height, PixelOrder order)
{
    for (auto& target : s_targets)
        if (target.frame == frame && target.width == width && target.height == height && target.order == order)
            return &target;
    XRenderPictFormat* format = s_formats[int(order)];
    if (!format)
        return nullptr;
    platform::x11::ErrorTrap trap;
    Pixmap pixmap = XShmCreatePixmap(dpy, RootWindow(dpy, DefaultScreen(dpy)), reinterpret_cast<char*>(frame),
                                     &segment.info, unsigned(width), unsigned(height), 32);
    Picture picture = pixmap ? XRenderCreatePicture(dpy, pixmap, format, 0, nullptr) : 0;
    if (trap.error().errorCode != Success || !picture) {
        if (picture)
            XRenderFreePicture(dpy, picture);
        if (pixmap)
            XFreePixmap(dpy, pixmap);
        return nullptr;
    }
    s_targets.push_back({frame, width, height, order, pixmap, picture});
    return &s_targets.back();
}

// The 24-bit TrueColor layout of the image grab: words 0x??RRGGBB.
bool isPackedBGRX(XImage const* image)
{
    return image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00
        && image->blue_mask == 0xff && image->byte_order == LSBFirst;
}

XImage* imageFor(Display* dpy, Segment& segment, uint8_t* data, int width, int height)
{
    for (auto& entry : s_images)
        if (entry.data == data && entry.width == width && entry.height == height)
            return entry.image;
    int screen = DefaultScreen(dpy);
    XImage* image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                                    reinterpret_cast<char*>(data), &segment.info, unsigned(width), unsigned(height));
    if (!image)
        return nullptr;
    if (!isPackedBGRX(image) || image->bytes_per_line != width * 4) {
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    s_images.push_back({data, width, height, image});
    return image;
}

bool onDisplays(PixelRect rect)
{
    DisplayList list = currentDisplays();
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > list.rootWidth || rect.y + rect.height > list.rootHeight)
        return false;
    for (int i = 0; i < list.count; ++i) {
        auto const& d = list.displays[i];
        if (rect.x >= d.x && rect.y >= d.y && rect.x + rect.width <= d.x + d.width
            && rect.y + rect.height <= d.y + d.height)
            return true;
    }
    return false;
}

// Forgets (and frees on the server) what was made over the segment's memory.
void dropFrameObjects(Display* dpy, Segment const& segment)
{
    auto inside = [&](uint8_t const* p) { return segment.contains(p, 1); };
    for (auto it = s_targets.begin(); it != s_targets.end();) {
        if (!inside(it->frame)) {
            ++it;
            continue;
        }
        if (dpy) {
            XRenderFreePicture(dpy, it->picture);
            XFreePixmap(dpy, it->pixmap);
        }
        it = s_targets.erase(it);
    }
    for (auto it = s_images.begin(); it != s_images.end();) {
        if (!inside(it->data)) {
            ++it;
            continue;
        }
        it->image->data = nullptr; // the memory is not Xlib's to free
        XDestroyImage(it->image);
        it = s_images.erase(it);
    }
}

} // namespace

void* allocateScreenMemory(size_t size)
{
    if (size == 0 || !platform::x11::isConnected() || !sharedMemoryGrabsEnabled())
        return nullptr;
    Display* dpy = platform::x11::display();
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!XShmQueryExtension(dpy))
        return nullptr;
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* address = shmat(id, nullptr, 0);
    Segment segment;
    segment.size = size;
    segment.info.shmid = id;
    segment.info.shmaddr = address == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(address);
    segment.info.readOnly = False;
    bool ok = segment.info.shmaddr != nullptr;
    if (ok) {
        platform::x11::ErrorTrap trap;
        XShmAttach(dpy, &segment.info);
        ok = trap.error().errorCode == Success;
    }
    // Marked for removal at once: it goes when both sides have let go, even if we crash.
    shmctl(id, IPC_RMID, nullptr);
    if (!ok) {
        if (segment.info.shmaddr)
            shmdt(segment.info.shmaddr);
        return nullptr;
    }
    s_segments.push_back(segment);
    return segment.info.shmaddr; // zeroed by the system
}

bool freeScreenMemory(void* memory)
{
    if (!memory)
        return false;
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = std::find_if(s_segments.begin(), s_segments.end(),
                           [&](Segment const& s) { return s.info.shmaddr == static_cast<char*>(memory); });
    if (it == s_segments.end())
        return false;
    // Frames are freed from destructors, also after the display went away:
    // a lost connection only means there is no server side left to let go.
    Display* dpy = nullptr;
    try {
        dpy = platform::x11::isConnected() ? platform::x11::display() : nullptr;
    } catch (std::exception const&) {
        dpy = nullptr;
    }
    try {
        dropFrameObjects(dpy, *it);
        if (dpy) {
            XShmDetach(dpy, &it->info);
            XSync(dpy, False); // the server lets go before the memory does
        }
    } catch (std::exception const&) {
    }
    shmdt(it->info.shmaddr);
    s_segments.erase(it);
    return true;
}

bool grabScreenIntoFrame(PixelRect rect, uint8_t* frame, int frameWidth, int frameHeight, int x, int y,
                         PixelOrder order)
{
    if (!frame || rect.width <= 0 || rect.height <= 0 || frameWidth <= 0 || frameHeight <= 0 || x < 0 || y < 0
        || x + rect.width > frameWidth || y + rect.height > frameHeight || !sharedMemoryGrabsEnabled()
        || !platform::x11::isConnected())
        return false;
    const size_t rowBytes = size_t(frameWidth) * 4;
    if (!onDisplays(rect))
        return false;
    Display* dpy = platform::x11::display();
    std::lock_guard<std::mutex> lock(s_mutex);
    Segment* segment = segmentHolding(frame, rowBytes * size_t(frameHeight));
    if (!segment)
        return false;

    // The server copies the pixels into the frame, moving the channels and
    // setting alpha in the same pass: nothing is left for us to do.
    if (renderUsable(dpy)) {
        if (FrameTarget* target = targetFor(dpy, *segment, frame, frameWidth, frameHeight, order)) {
            platform::x11::ErrorTrap trap;
            XRenderComposite(dpy, PictOpSrc, s_rootPicture, None, target->picture, rect.x, rect.y, 0, 0, x, y,
                             unsigned(rect.width), unsigned(rect.height));
            if (trap.error().errorCode == Success) // the round trip: the pixels are in
                return true;
        }
    }

    // Else the server's image grab into the frame's rows (whole rows only),
    // then one pass of ours for the alpha and the channel order, in bands on
    // several cores.
    if (x != 0 || rect.width != frameWidth)
        return false;
    uint8_t* rows = frame + size_t(y) * rowBytes;
    XImage* image = imageFor(dpy, *segment, rows, frameWidth, rect.height);
    if (!image || !XShmGetImage(dpy, RootWindow(dpy, DefaultScreen(dpy)), image, rect.x, rect.y, AllPlanes))
        return false;
    static int const toBGRA[4] = {0, 1, 2, -1};
    static int const toRGBA[4] = {2, 1, 0, -1};
    int const* sourceOf = order == PixelOrder::BGRA ? toBGRA : toRGBA;
    inBands(rect.height, [&](int first, int count) {
        uint8_t* p = rows + size_t(first) * rowBytes;
        permuteRow(p, p, sourceOf, size_t(frameWidth) * size_t(count));
    });
    return true;
}

} // namespace platform::coregraphics
