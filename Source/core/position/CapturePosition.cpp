#include "core/position/CapturePosition.h"

#include "core/cursor/MouseLocationCapture.h"

namespace ZELCapture {

CapturePosition::CapturePosition() : CapturePosition(0, 0) {}

CapturePosition::CapturePosition(double px, double py)
    : Position(px, py), m_pMouseLocationCapture(nullptr), m_positionCallback(nullptr),
      m_positionCallbackContext(nullptr)
{
}

CapturePosition::~CapturePosition()
{
    if (m_pMouseLocationCapture)
        m_pMouseLocationCapture->release();
}

void CapturePosition::getPosition(double* px, double* py)
{
    if (m_positionCallback)
        m_positionCallback(px, py, m_positionCallbackContext);
    else
        Position::getPosition(px, py);
}

void CapturePosition::getPosition(int* px, int* py)
{
    if (!m_positionCallback) {
        Position::getPosition(px, py);
        return;
    }
    double dx = 0;
    double dy = 0;
    m_positionCallback(&dx, &dy, m_positionCallbackContext);
    *px = static_cast<int>(dx);
    *py = static_cast<int>(dy);
}

void CapturePosition::setPositionCallback(PositionCallback callback, void* context)
{
    m_positionCallback = callback;
    m_positionCallbackContext = context;
}

void CapturePosition::setMouseLocationCapture(MouseLocationCapture* capture)
{
    Object::setObject(m_pMouseLocationCapture, capture);
}

} // namespace ZELCapture
