#include "core/LiveCursorCapture.h"

#include "core/LiveCursorProperties.h"
#include "core/ZELAssert.h"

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
