#include "core/cursor/MouseEventCapture.h"

#include "core/cursor/MouseLocationCapture.h"

MouseEventCapture::MouseEventCapture() : m_pMouseLocationCapture(nullptr) {}

MouseEventCapture::~MouseEventCapture()
{
    if (m_pMouseLocationCapture)
        m_pMouseLocationCapture->release();
}

void MouseEventCapture::setMouseLocationCapture(ZELCapture::MouseLocationCapture* capture)
{
    Object::setObject(m_pMouseLocationCapture, capture);
}
