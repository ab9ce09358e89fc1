#include "core/screen/DirtyRectProvider.h"

#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "platform/coregraphics/CGScreenRefresh.h"

CGScreenRefreshDirtyRectProvider::CGScreenRefreshDirtyRectProvider() : m_receiver(nullptr), m_userInfo(nullptr) {}

CGScreenRefreshDirtyRectProvider::~CGScreenRefreshDirtyRectProvider()
{
    if (m_receiver)
        CGUnregisterScreenRefreshCallback(reinterpret_cast<CGScreenRefreshCallback>(m_receiver), m_userInfo);
}

void CGScreenRefreshDirtyRectProvider::setDirtyRectReceiver(DirtyRectReceiver receiver, void* userInfo)
{
    ZEL_ASSERT(m_receiver == NULL);
    ZEL_ASSERT(m_userInfo == NULL);
    // The two callback types differ only in the count's spelling (unsigned int, uint32_t).
    static_assert(sizeof(unsigned int) == sizeof(uint32_t));
    if (CGRegisterScreenRefreshCallback(reinterpret_cast<CGScreenRefreshCallback>(receiver), userInfo) !=
        kCGErrorSuccess)
        throw ZELException("Error registering screen refresh callback");
    m_receiver = receiver;
    m_userInfo = userInfo;
}
