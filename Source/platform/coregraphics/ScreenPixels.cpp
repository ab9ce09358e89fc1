#include "platform/coregraphics/ScreenPixels.h"

#include "platform/coregraphics/CGDisplay.h"
#include "platform/quicktime/WorkerPool.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform::coregraphics {

namespace {

std::mutex s_grabMutex; // guards everything below
std::atomic<bool> s_shmEnabled{true};
std::atomic<bool> s_lastUsedShm{false};

// Shared segments, each attached to the server once and kept for re-use. A
// segment is busy while a grab fills it or an image handed out reads it.
struct SharedSegment {
    XShmSegmentInfo info{};
    size_t size = 0;
    bool busy = false;
    bool orphaned = false; // its connection closed while a grab held it: freed on release
    XImage* image = nullptr; // header for the last grab size
    int imageWidth = 0, imageHeight = 0;
};
constexpr size_t kMaxSegments = 4;
SharedSegment s_segments[kMaxSegments];
bool s_shmUnusable = false; // the server cannot share memory with us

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

void dropImageHeader(SharedSegment& segment)
{
    if (segment.image) {
        segment.image->data = nullptr; // the segment is not Xlib's to free
        XDestroyImage(segment.image);
        segment.image = nullptr;
    }
}

// Ours only: the server keeps its side attached.
void detachLocally(SharedSegment& segment)
{
    dropImageHeader(segment);
    if (segment.info.shmaddr)
        shmdt(segment.info.shmaddr);
    segment.info.shmaddr = nullptr;
    segment.size = 0;
    segment.orphaned = false;
}

void releaseSegment(Display* dpy, SharedSegment& segment)
{
    if (segment.info.shmaddr) {
        XShmDetach(dpy, &segment.info);
        XSync(dpy, False);
    }
    detachLocally(segment);
}

// The server detaches the segments with the closing connection; ours go too,
// those a grab still holds when it is released.
void forgetConnection(Display* dpy)
{
    std::lock_guard<std::mutex> lock(s_grabMutex);
    for (auto& segment : s_segments) {
        if (segment.busy)
            segment.orphaned = segment.info.shmaddr != nullptr;
        else
            releaseSegment(dpy, segment);
    }
    s_shmUnusable = false;
}

// Caller holds s_grabMutex. Answers a free segment of at least `needed` bytes,
// marked busy, or null when memory cannot be shared (or all are busy).
SharedSegment* acquireSegment(Display* dpy, size_t needed)
{
    if (s_shmUnusable || !XShmQueryExtension(dpy))
        return nullptr;
    SharedSegment* chosen = nullptr;
    for (auto& segment : s_segments)
        if (!segment.busy && segment.size >= needed && (!chosen || segment.size < chosen->size))
            chosen = &segment;
    if (!chosen)
        for (auto& segment : s_segments)
            if (!segment.busy) {
                chosen = &segment;
                break;
            }
    if (!chosen)
        return nullptr;
    if (chosen->size < needed) {
        platform::x11::addConnectionClosingHook(forgetConnection);
        releaseSegment(dpy, *chosen);
        int id = shmget(IPC_PRIVATE, needed, IPC_CREAT | 0600);
        if (id < 0) {
            s_shmUnusable = true;
            return nullptr;
        }
        void* addr = shmat(id, nullptr, 0);
        chosen->info.shmid = id;
        chosen->info.shmaddr = addr == reinterpret_cast<void*>(-1) ? nullptr : static_cast<char*>(addr);
        chosen->info.readOnly = False;
        bool ok = chosen->info.shmaddr != nullptr;
        if (ok) {
            platform::x11::ErrorTrap trap;
            XShmAttach(dpy, &chosen->info);
            ok = trap.error().errorCode == Success;
        }
        // Marked for removal now: it goes when both sides have detached, even if we crash.
        shmctl(id, IPC_RMID, nullptr);
        if (!ok) {
            if (chosen->info.shmaddr)
                shmdt(chosen->info.shmaddr);
            chosen->info.shmaddr = nullptr;
            s_shmUnusable = true;
            return nullptr;
        }
        chosen->size = needed;
    }
    chosen->busy = true;
    return chosen;
}

// Caller holds s_grabMutex and has `segment` busy. Fills it with the screen rectangle.
XImage* grabIntoSegment(Display* dpy, SharedSegment& segment, PixelRect source)
{
    if (!segment.image || segment.imageWidth != source.width || segment.imageHeight != source.height) {
        dropImageHeader(segment);
        int screen = DefaultScreen(dpy);
        segment.image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                                        segment.info.shmaddr, &segment.info, unsigned(source.width),
                                        unsigned(source.height));
        segment.imageWidth = source.width;
        segment.imageHeight = source.height;
        if (!segment.image || size_t(segment.image->bytes_per_line) * size_t(source.height) > segment.size) {
            dropImageHeader(segment);
            return nullptr;
        }
    }
    if (!XShmGetImage(dpy, RootWindow(dpy, DefaultScreen(dpy)), segment.image, source.x, source.y, AllPlanes))
        return nullptr;
    return segment.image;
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

// Words 0x??RRGGBB to bytes blue, green, red, 255.
void packedToBGRA(const uint8_t* in, uint8_t* out, int width)
{
    int i = 0;
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    for (; i + 4 <= width; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), _mm_or_si128(v, alpha));
    }
    for (; i < width; ++i) {
        uint32_t v;
        std::memcpy(&v, in + size_t(i) * 4, 4);
        v |= 0xff000000u;
        std::memcpy(out + size_t(i) * 4, &v, 4);
    }
}

// Words 0x??RRGGBB to bytes red, green, blue, 255.
void packedToRGBA(const uint8_t* in, uint8_t* out, int width)
{
    int i = 0;
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    const __m128i green = _mm_set1_epi32(0x0000ff00);
    const __m128i low = _mm_set1_epi32(0x000000ff);
    for (; i + 4 <= width; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * 4));
        __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), low);
        __m128i blue = _mm_slli_epi32(_mm_and_si128(v, low), 16);
        __m128i result = _mm_or_si128(_mm_or_si128(red, blue), _mm_or_si128(_mm_and_si128(v, green), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), result);
    }
    for (; i < width; ++i) {
        uint32_t v;
        std::memcpy(&v, in + size_t(i) * 4, 4);
        v = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
        std::memcpy(out + size_t(i) * 4, &v, 4);
    }
}

void convertRow(XImage* image, int row, int width, uint8_t* out, PixelOrder order)
{
    if (isPackedBGRX(image)) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(image->data) + size_t(row) * size_t(image->bytes_per_line);
        if (order == PixelOrder::BGRA)
            packedToBGRA(in, out, width);
        else
            packedToRGBA(in, out, width);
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

bool displaysCoverRoot(DisplayList const& list)
{
    for (int i = 0; i < list.count; ++i) {
        auto const& d = list.displays[i];
        if (d.x <= 0 && d.y <= 0 && d.x + d.width >= list.rootWidth && d.y + d.height >= list.rootHeight)
            return true;
    }
    return false;
}

// Blacks out the parts of the grabbed rows that no display shows (root-window
// areas between or beside differently sized monitors).
void blackOutsideDisplays(DisplayList const& list, PixelRect grabbed, PixelRect request, uint8_t* dest,
                          ptrdiff_t rowStride)
{
    if (displaysCoverRoot(list))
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

void inBands(int rows, std::function<void(int, int)> const& pass)
{
    auto& pool = platform::quicktime::WorkerPool::screenGrabs();
    const int bands = std::clamp(rows / 64, 1, int(pool.width()));
    pool.run(size_t(bands), [&](size_t b) {
        const int first = rows * int(b) / bands;
        pass(first, rows * int(b + 1) / bands - first);
    });
}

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
    XImage* image = nullptr;
    SharedSegment* segment = nullptr;
    if (s_shmEnabled) {
        segment = acquireSegment(dpy, size_t(source.width) * size_t(source.height) * 4);
        if (segment)
            image = grabIntoSegment(dpy, *segment, source);
    }
    bool shared = image != nullptr;
    if (!image)
        image = XGetImage(dpy, RootWindow(dpy, DefaultScreen(dpy)), source.x, source.y, unsigned(source.width),
                          unsigned(source.height), AllPlanes, ZPixmap);
    s_lastUsedShm = shared;
    bool ok = image != nullptr;
    inBands(source.height, [&](int first, int count) {
        for (int row = first; row < first + count; ++row) {
            uint8_t* out = dest + (source.y + row - rect.y) * rowStride + size_t(source.x - rect.x) * 4;
            if (ok)
                convertRow(image, row, source.width, out, order);
            else
                fillBlack(out, source.width);
        }
    });
    if (image && !shared)
        XDestroyImage(image);
    if (segment)
        segment->busy = false;
    if (ok)
        blackOutsideDisplays(list, source, rect, dest, rowStride);
    else
        platform::x11::throwIfLost(); // a dead server is a failure, not a black frame
    return ok;
}

bool grabScreenShared(PixelRect rect, SharedGrab* grab)
{
    if (!s_shmEnabled || rect.width <= 0 || rect.height <= 0)
        return false;
    Display* dpy = platform::x11::display();
    DisplayList list = currentDisplays();
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > list.rootWidth || rect.y + rect.height > list.rootHeight)
        return false;
    if (!displaysCoverRoot(list))
        return false;
    std::lock_guard<std::mutex> lock(s_grabMutex);
    SharedSegment* segment = acquireSegment(dpy, size_t(rect.width) * size_t(rect.height) * 4);
    if (!segment)
        return false;
    XImage* image = grabIntoSegment(dpy, *segment, rect);
    if (!image || !isPackedBGRX(image)) {
        segment->busy = false;
        platform::x11::throwIfLost();
        return false;
    }
    s_lastUsedShm = true;
    grab->data = reinterpret_cast<const uint8_t*>(image->data);
    grab->rowBytes = size_t(image->bytes_per_line);
    grab->size = size_t(image->bytes_per_line) * size_t(rect.height);
    grab->handle = segment;
    return true;
}

void releaseSharedGrab(void* handle)
{
    std::lock_guard<std::mutex> lock(s_grabMutex);
    auto* segment = static_cast<SharedSegment*>(handle);
    segment->busy = false;
    if (segment->orphaned)
        detachLocally(*segment);
}

void setSharedMemoryGrabsEnabled(bool enabled)
{
    s_shmEnabled = enabled;
}

bool sharedMemoryGrabsEnabled()
{
    return s_shmEnabled;
}

bool lastGrabUsedSharedMemory()
{
    return s_lastUsedShm;
}

} // namespace platform::coregraphics
