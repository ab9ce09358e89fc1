// Images of the screen: of a rectangle of one display, or of every window
// inside a screen rectangle. Their pixels are taken at the call and are opaque,
// in the byte order blue, green, red, alpha: either alpha 255 (bitmap info
// 0x2002) or a skipped alpha byte (0x2006) when the image reads the server's
// shared memory directly. Parts of the rectangle that no display shows are black.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGDisplay.h"
#include "platform/coregraphics/CGImage.h"

typedef uint32_t CGWindowID;
typedef uint32_t CGWindowListOption;
typedef uint32_t CGWindowImageOption;

enum : CGWindowListOption {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = 1,
};
enum : CGWindowImageOption { kCGWindowImageDefault = 0 };
constexpr CGWindowID kCGNullWindowID = 0;

// `rect` is in the display's own coordinates (origin at its top-left corner) and
// is rounded outward to whole pixels. Null for an unknown display, an empty
// rectangle or a grab the server refused. The caller releases the image.
CGImageRef CGDisplayCreateImageForRect(CGDirectDisplayID display, CGRect rect);

// The composited screen inside `screenBounds` (global coordinates, rounded
// outward): what every window shows there. Only the whole window list is offered
// (kCGWindowListOptionAll or kCGWindowListOptionOnScreenOnly with no window);
// other requests answer null, as does an empty rectangle. The caller releases it.
CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption imageOption);
