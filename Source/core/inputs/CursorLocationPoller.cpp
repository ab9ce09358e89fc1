#include "core/inputs/CursorLocationPoller.h"

#include "core/cursor/MouseLocationCapture.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

CursorLocationPoller::CursorLocationPoller(MouseLocationCapture* locationCapture) : m_locationCapture(nullptr)
{
    ZEL_ASSERT(locationCapture != NULL);
    Object::setObject(m_locationCapture, locationCapture);
}

CursorLocationPoller::~CursorLocationPoller()
{
    m_locationCapture->release();
}

void CursorLocationPoller::poll(double)
{
    ZEL_ASSERT(m_handler != NULL);
    Buffer<CGPoint>* slot = m_ring->beginCapture();
    slot->m_time = stamp();
    m_locationCapture->updateLocation();
    slot->m_value.x = m_locationCapture->getMouseX();
    slot->m_value.y = m_locationCapture->getMouseY();
    m_ring->endCapture(slot);
}

} // namespace ZELCapture
