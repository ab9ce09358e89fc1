// The mouse position through Carbon's GetMouse: whole points in global display
// coordinates (origin at the top-left of the main display, y down). Plain
// members: updateLocation() and the getters belong to one thread.
#pragma once

#include <cstdint>

#include "core/cursor/MouseLocationCapture.h"

namespace ZELCapture {

class CarbonMouseLocation : public MouseLocationCapture {
public:
    CarbonMouseLocation();
    // Throws SetupException when there is no display.
    void updateLocation() override;
    float getMouseX() override;
    float getMouseY() override;
    void getMouseLocation(int* x, int* y) override;
    void getMouseLocation(float* x, float* y) override;

private:
    int32_t m_x;
    int32_t m_y;
};

} // namespace ZELCapture
