#include "core/cursor/CursorCapture.h"

#include "core/cursor/MouseLocationCapture.h"
#include "core/foundation/ZELAssert.h"
#include "core/images/ZELImage.h"

namespace ZELCapture {

CursorCapture::CursorCapture() : m_pCursorImage(nullptr), m_pMouseLocationCapture(nullptr), m_hotSpot{0, 0} {}

CursorCapture::~CursorCapture()
{
    if (m_pCursorImage)
        m_pCursorImage->release();
    if (m_pMouseLocationCapture)
        m_pMouseLocationCapture->release();
}

void CursorCapture::setMouseLocationCapture(MouseLocationCapture* capture)
{
    ZEL_ASSERT(capture);
    Object::setObject(m_pMouseLocationCapture, capture);
}

CGPoint CursorCapture::getLocation()
{
    ZEL_ASSERT(m_pMouseLocationCapture);
    m_pMouseLocationCapture->updateLocation();
    float x = 0;
    float y = 0;
    m_pMouseLocationCapture->getMouseLocation(&x, &y);
    return CGPointMake(x, y);
}

void CursorCapture::setCursorImage(ZELImage* image) { Object::setObject(m_pCursorImage, image); }

} // namespace ZELCapture
