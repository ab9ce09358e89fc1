// QuickDraw's cursor data: the global cursor as a pixel map of big-endian ARGB
// words (memory alpha, red, green, blue; straight alpha) and its hot spot, read
// from the X server's cursor. The caller owns what QDGetCursorData returns and
// frees it with DisposePtr(GetPixBaseAddr(map)) and DisposePixMap(map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/quickdraw/QDTypes.h"

typedef int16_t OSErr;
typedef unsigned char Boolean;
typedef char* Ptr;
typedef uint32_t OSType;

constexpr OSErr noErr = 0;
constexpr OSErr memFullErr = -108;
constexpr OSErr paramErr = -50;
constexpr OSErr kQDNoCursorErr = -30500; // the display has no cursor to hand out

struct PixMap {
    Ptr baseAddr;
    int16_t rowBytes; // the stride in the low 14 bits; the top bit marks a pixel map
    Rect bounds;
    int16_t pmVersion;
    int16_t packType;
    int32_t packSize;
    int16_t pixelType;
    int16_t pixelSize;
    int16_t cmpCount;
    int16_t cmpSize;
    OSType pixelFormat;
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

// crsrOnly is accepted as the system takes it; the answer is always the global cursor.
OSErr QDGetCursorData(Boolean crsrOnly, PixMapHandle* crsrData, Point* hotSpot);
Ptr GetPixBaseAddr(PixMapHandle pixMap);
// A pixel map with no pixels (baseAddr null) and zeroed fields.
PixMapHandle NewPixMap();
// Frees the map, not the pixels its baseAddr points at.
void DisposePixMap(PixMapHandle pixMap);
Ptr NewPtrClear(size_t size); // null when memory runs out
void DisposePtr(Ptr p);         // null is allowed

namespace platform::quickdraw {

// Reads the X server's cursor as QDGetCursorData does, without the hook.
OSErr readSystemCursorData(PixMapHandle* crsrData, Point* hotSpot);

// Puts `hook` in place of the system read behind QDGetCursorData (a cursor
// source that fails, or hands out crafted maps); null restores the system read.
// For tests; the hook may call readSystemCursorData.
void setCursorDataHook(std::function<OSErr(PixMapHandle*, Point*)> hook);

} // namespace platform::quickdraw
