// Internal to the platform layer: the system cursor as the X server shows it
// (XFixes), and the pointer position. The AppKit and QuickDraw cursor calls and
// CoreGraphics' cursor state are built on it. No X header here: callers see
// plain values only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::quickdraw {

struct CursorImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t hotX = 0; // hot spot, pixels from the image's top-left corner
    int32_t hotY = 0;
    uint64_t serial = 0;         // changes whenever the cursor image changes
    std::vector<uint32_t> argb; // width x height words 0xAARRGGBB, straight (not premultiplied) alpha, rows top first
};

// The current cursor of the shared X connection's display. Any thread.
// Throws SetupException when there is no display or it lacks XFixes,
// ZELException when the connection to it was lost.
CursorImage currentCursorImage();

// XFixes hands cursor pixels as longs holding premultiplied ARGB in their low
// 32 bits; this keeps those bits and undoes the premultiplication (colour =
// round(c x 255 / a), 0 where a is 0).
void unpremultiplyCursorPixels(unsigned long const* pixels, size_t count, uint32_t* argbOut);

// A cursor shows something when it has pixels and one of them is not fully transparent.
bool showsSomething(CursorImage const& image);

// The pointer on the root window, in root (global display) coordinates.
// Throws SetupException when there is no display, ZELException when the
// connection to it was lost.
void pointerLocation(int* x, int* y);

} // namespace platform::quickdraw
