// Where the front application's front-most window is.
#pragma once

#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

class WindowCoordinates {
public:
    // The bounds (global display coordinates) of the front process's front-most
    // on-screen window that is not a thin strip at the top edge (origin y 0,
    // height below 100), or (0, 0, 0, 0). Any thread.
    static CGRect frontMostWindowBounds();
};

} // namespace ZELCapture
