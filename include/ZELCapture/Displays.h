// What a host asks about the screens before it sets a recording up. Any
// thread; each call looks at the displays as they are now.
#pragma once

namespace ZELCapture {

// The main display's size in pixels; false, leaving both untouched, when
// there is no display.
bool mainDisplaySize(unsigned* width, unsigned* height);

// Whether some display shows part of the area (global coordinates, y down).
bool areaIsOnADisplay(double x, double y, unsigned width, unsigned height);

} // namespace ZELCapture
