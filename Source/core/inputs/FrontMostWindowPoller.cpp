#include "core/inputs/FrontMostWindowPoller.h"

#include "core/inputs/WindowCoordinates.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

void FrontMostWindowPoller::poll(double)
{
    ZEL_ASSERT(m_handler != NULL);
    Buffer<CGRect>* slot = m_ring->beginCapture();
    slot->m_time = stamp();
    slot->m_value = WindowCoordinates::frontMostWindowBounds();
    m_ring->endCapture(slot);
}

} // namespace ZELCapture
