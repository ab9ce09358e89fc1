#include "core/cursor/LiveCursorCapture.h"

#include "core/cursor/LiveCursorProperties.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

LiveCursorCapture::LiveCursorCapture(LiveCursorProperties* properties) : m_pLiveCursorProperties(properties)
{
    if (m_pLiveCursorProperties)
        m_pLiveCursorProperties->retain();
}

LiveCursorCapture::~LiveCursorCapture()
{
    if (m_pLiveCursorProperties)
        m_pLiveCursorProperties->release();
}

void LiveCursorCapture::captureCursor(CursorBuffer*) { ZEL_ASSERT(false); }

} // namespace ZELCapture
