// Screen-refresh callbacks: the rectangles the screen redrew, in global display
// coordinates, from XDamage on the root window. Callbacks run on the X event
// thread (platform/x11), one at a time; the first report after the first
// registration covers the whole screen (again on a connection a test kit reopened:
// closing it drops the registrations).
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGDisplay.h"

// `rects` lives only for the call.
typedef void (*CGScreenRefreshCallback)(uint32_t count, const CGRect* rects, void* userInfo);

// Registers the pair (callback, userInfo); registering a pair twice has it called
// once. kCGErrorIllegalArgument for a null callback. Throws SetupException when
// there is no display or it lacks the DAMAGE or XFIXES extension.
CGError CGRegisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo);
// Unregisters the pair. Waits until a call of it in flight has returned (except
// on the event thread itself, inside a callback, where it only unregisters), so
// afterwards `userInfo` is no longer touched. Unknown pairs are ignored.
void CGUnregisterScreenRefreshCallback(CGScreenRefreshCallback callback, void* userInfo);
