// The window list: on-screen windows from front to back with their owner's
// process, bounds and names, from the window manager's stacking list (or the
// root window's children when no window manager runs). Bounds are those of the
// client area in global display coordinates, as xwininfo reports them.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGDisplayImage.h"
#include "platform/corefoundation/CoreFoundation.h"

enum : CGWindowListOption {
    kCGWindowListOptionOnScreenAboveWindow = 2,
    kCGWindowListOptionOnScreenBelowWindow = 4,
    kCGWindowListOptionIncludingWindow = 8,
    kCGWindowListExcludeDesktopElements = 16,
};

// Keys of each window's dictionary.
extern const CFStringRef kCGWindowNumber;    // CFNumber, 32-bit: the X window id
extern const CFStringRef kCGWindowOwnerPID;  // CFNumber, 32-bit (absent when unknown)
extern const CFStringRef kCGWindowBounds;    // dictionary of "X", "Y", "Width", "Height"
extern const CFStringRef kCGWindowLayer;     // CFNumber, always 0
extern const CFStringRef kCGWindowOwnerName; // CFString (absent when unknown)
extern const CFStringRef kCGWindowName;      // CFString (absent when the window has none)

// An array of window dictionaries, front to back, that the caller releases; null
// when the list cannot be read. kCGWindowListOptionOnScreenOnly (1) keeps the
// mapped windows, kCGWindowListExcludeDesktopElements (16) drops desktop
// windows; the above/below/including options are relative to `relativeToWindow`.
// Any thread. Throws SetupException when there is no display.
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

// Reads a rectangle from a dictionary of "X", "Y", "Width" and "Height" numbers;
// false (rect untouched) when one is missing.
bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef dictionary, CGRect* rect);
// The dictionary form of `rect`; the caller releases it.
CFDictionaryRef CGRectCreateDictionaryRepresentation(CGRect rect);

namespace platform::coregraphics {
// The process that owns the X window (its _NET_WM_PID, else the X-Resource
// extension's client pid), or -1.
int32_t windowOwnerPID(unsigned long window);
} // namespace platform::coregraphics
