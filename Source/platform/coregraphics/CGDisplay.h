// CoreGraphics displays over the X screen: one display per XRandR monitor, or
// the whole root window when the server reports none. Global display
// coordinates are root-window coordinates (y down); the main display is the one
// holding the point (0, 0) (or else the primary monitor), so its top-left corner
// is the origin whenever the monitors start there.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGGeometry.h"

typedef uint32_t CGDirectDisplayID;
typedef uint32_t CGOpenGLDisplayMask;
typedef int32_t CGError;
typedef int boolean_t;

enum : CGError {
    kCGErrorSuccess = 0,
    kCGErrorFailure = 1000,
    kCGErrorIllegalArgument = 1001,
};

// 0 is never a display.
constexpr CGDirectDisplayID kCGNullDirectDisplay = 0;

// These query the server on the framework's shared connection (any thread) and
// throw SetupException when no display can be opened. CGDisplayBounds answers
// from the list as the server last announced it; the others read it afresh.
CGDirectDisplayID CGMainDisplayID();
// The displays whose bounds meet `rect` (a shared edge is not enough), the main
// display first; at most `maxDisplays` ids go to `displays` (which may be null to
// count only), and `matchingDisplayCount` gets how many were stored (or, with
// `displays` null, how many meet).
CGError CGGetDisplaysWithRect(CGRect rect, uint32_t maxDisplays, CGDirectDisplayID* displays,
                              uint32_t* matchingDisplayCount);
// The display's rectangle in global coordinates; CGRectZero for an unknown display.
CGRect CGDisplayBounds(CGDirectDisplayID display);
// No program takes a display for itself on X: always false.
boolean_t CGDisplayIsCaptured(CGDirectDisplayID display);
// One bit per display, by its place in the display list; 0 for an unknown display.
CGOpenGLDisplayMask CGDisplayIDToOpenGLDisplayMask(CGDirectDisplayID display);

namespace platform::coregraphics {

struct DisplayInfo {
    CGDirectDisplayID id;
    int x, y, width, height; // global coordinates
};

struct DisplayList {
    int rootWidth = 0, rootHeight = 0;
    DisplayInfo displays[16];
    int count = 0;
    int mainIndex = 0;
};

// The current displays: read from the server once, then again as soon as it
// announces a change of its screen or outputs, and when the list is a second
// old (monitors defined by clients come unannounced). A grab loop pays no round
// trip per frame. `force` re-reads at once.
DisplayList currentDisplays(bool force = false);

} // namespace platform::coregraphics
