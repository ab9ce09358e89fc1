// The mouse position as Carbon's GetMouse answers it here: whole points in
// global display coordinates (origin at the top-left of the main display, y
// down), read from the X server's pointer. Any thread.
#pragma once

#include "platform/quickdraw/QDTypes.h"

// Coordinates beyond the 16-bit range are clamped. Throws SetupException when
// there is no display.
void GetMouse(Point* mouseLoc);
