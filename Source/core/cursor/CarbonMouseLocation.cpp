#include "core/cursor/CarbonMouseLocation.h"

#include "platform/quickdraw/QDMouse.h"

namespace ZELCapture {

MouseLocationCapture* MouseLocationCapture::create() { return new CarbonMouseLocation(); }

CarbonMouseLocation::CarbonMouseLocation() : m_x(0), m_y(0) {}

void CarbonMouseLocation::updateLocation()
{
    Point where = {0, 0};
    GetMouse(&where);
    m_x = where.h;
    m_y = where.v;
}

float CarbonMouseLocation::getMouseX() { return float(m_x); }

float CarbonMouseLocation::getMouseY() { return float(m_y); }

void CarbonMouseLocation::getMouseLocation(int* x, int* y)
{
    *x = m_x;
    *y = m_y;
}

void CarbonMouseLocation::getMouseLocation(float* x, float* y)
{
    *x = float(m_x);
    *y = float(m_y);
}

} // namespace ZELCapture
