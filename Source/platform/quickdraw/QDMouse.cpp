#include "platform/quickdraw/QDMouse.h"

#include <algorithm>
#include <cstdint>

#include "platform/quickdraw/XFixesCursor.h"

void GetMouse(Point* mouseLoc)
{
    int x = 0, y = 0;
    platform::quickdraw::pointerLocation(&x, &y);
    auto clamp = [](int v) { return int16_t(std::clamp(v, int(INT16_MIN), int(INT16_MAX))); };
    mouseLoc->h = clamp(x);
    mouseLoc->v = clamp(y);
}
