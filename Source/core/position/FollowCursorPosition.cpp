#include "core/position/FollowCursorPosition.h"

#include "core/cursor/MouseLocationCapture.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

FollowCursorPosition::FollowCursorPosition(tagZELRect bounds, int width, int height)
    : CapturePosition(), m_bounds(bounds), m_width(width), m_height(height)
{
}

void FollowCursorPosition::update()
{
    ZEL_ASSERT(m_pMouseLocationCapture);
    int mouseX = 0, mouseY = 0;
    m_pMouseLocationCapture->getMouseLocation(&mouseX, &mouseY);
    double newX = mouseX - m_width / 2;
    double newY = mouseY - m_height / 2;
    if (newX > m_bounds.width - m_width)
        newX = m_bounds.width - m_width;
    if (newX < 0)
        newX = 0;
    if (newY > m_bounds.height - m_height)
        newY = m_bounds.height - m_height;
    if (newY < 0)
        newY = 0;
    x = newX;
    y = newY;
}

void FollowCursorPosition::getPosition(double* px, double* py)
{
    update();
    Position::getPosition(px, py);
}

void FollowCursorPosition::getPosition(int* px, int* py)
{
    update();
    Position::getPosition(px, py);
}

} // namespace ZELCapture
