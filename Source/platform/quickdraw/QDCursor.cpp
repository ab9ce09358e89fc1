#include "platform/quickdraw/QDCursor.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/quickdraw/XFixesCursor.h"

namespace {

std::mutex s_hookMutex;
std::function<OSErr(PixMapHandle*, Point*)> s_hook;

constexpr int16_t kPixMapFlag = int16_t(0x8000);
constexpr int kMaxRowBytes = 0x3FFF;

} // namespace

OSErr platform::quickdraw::readSystemCursorData(PixMapHandle* crsrData, Point* hotSpot)
{
    if (!crsrData || !hotSpot)
        return paramErr;
    *crsrData = nullptr;
    quickdraw::CursorImage image = quickdraw::currentCursorImage();
    if (image.width == 0 || image.height == 0)
        return kQDNoCursorErr;
    size_t rowBytes = size_t(image.width) * 4;
    // The stride field holds 14 bits, the bounds 16-bit coordinates.
    if (rowBytes > size_t(kMaxRowBytes) || image.height > 0x7FFF)
        return paramErr;
    Ptr pixels = NewPtrClear(rowBytes * image.height);
    PixMapHandle map = NewPixMap();
    if (!pixels || !map) {
        DisposePtr(pixels);
        DisposePixMap(map);
        return memFullErr;
    }
    auto* out = reinterpret_cast<unsigned char*>(pixels);
    for (uint32_t argb : image.argb) {
        out[0] = uint8_t(argb >> 24);
        out[1] = uint8_t(argb >> 16);
        out[2] = uint8_t(argb >> 8);
        out[3] = uint8_t(argb);
        out += 4;
    }
    PixMap& pm = **map;
    pm.baseAddr = pixels;
    pm.rowBytes = int16_t(kPixMapFlag | int16_t(rowBytes));
    pm.bounds = Rect{0, 0, int16_t(image.height), int16_t(image.width)};
    pm.pixelType = 16; // direct colour
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    pm.pixelFormat = 0x20; // 32-bit ARGB
    *crsrData = map;
    hotSpot->h = int16_t(image.hotX);
    hotSpot->v = int16_t(image.hotY);
    return noErr;
}

void platform::quickdraw::setCursorDataHook(std::function<OSErr(PixMapHandle*, Point*)> hook)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_hook = std::move(hook);
}

OSErr QDGetCursorData(Boolean, PixMapHandle* crsrData, Point* hotSpot)
{
    std::function<OSErr(PixMapHandle*, Point*)> hook;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        hook = s_hook;
    }
    return hook ? hook(crsrData, hotSpot) : platform::quickdraw::readSystemCursorData(crsrData, hotSpot);
}

Ptr GetPixBaseAddr(PixMapHandle pixMap) { return pixMap && *pixMap ? (*pixMap)->baseAddr : nullptr; }

PixMapHandle NewPixMap()
{
    auto* map = static_cast<PixMapPtr>(std::calloc(1, sizeof(PixMap)));
    auto* handle = static_cast<PixMapHandle>(std::malloc(sizeof(PixMapPtr)));
    if (!map || !handle) {
        std::free(map);
        std::free(handle);
        return nullptr;
    }
    *handle = map;
    return handle;
}

void DisposePixMap(PixMapHandle pixMap)
{
    if (!pixMap)
        return;
    std::free(*pixMap);
    std::free(pixMap);
}

Ptr NewPtrClear(size_t size) { return static_cast<Ptr>(std::calloc(size ? size : 1, 1)); }

void DisposePtr(Ptr p) { std::free(p); }
