#include "core/inputs/CursorActionInput.h"

#include "core/foundation/Buffer.h"
#include "core/foundation/ZELAssert.h"
#include "platform/carbon/CarbonEventMonitors.h"
#include "platform/corefoundation/CFTime.h"

#include <atomic>

namespace ZELCapture {

namespace {
constexpr OSStatus noErr = 0;
}

struct CursorActionInput::CursorActionInputImpl {
    CursorActionInput* m_owner = nullptr;
    Buffer<int>* m_sample = nullptr;
    Handler<CursorActionInput, int>* m_handler = nullptr;
    EventHandlerRef m_mouseDownHandlerRef = nullptr;
    EventHandlerRef m_mouseUpHandlerRef = nullptr;
    std::atomic<bool> m_enabled{false};

    static OSStatus mouseEvent(EventHandlerCallRef, EventRef event, void* userData);
    void removeHandlers();
};

OSStatus CursorActionInput::CursorActionInputImpl::mouseEvent(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* impl = static_cast<CursorActionInputImpl*>(userData);
    EventMouseButton button = 0;
    GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
    int code = int(button) * 2 + (GetEventKind(event) == kEventMouseUp ? 1 : 0);
    if (!impl->m_enabled)
        return noErr;
    Buffer<int>* sample = impl->m_sample;
    sample->m_lock.lockForCapture();
    sample->m_time = CFAbsoluteTimeGetCurrent();
    sample->m_value = code;
    sample->m_lock.unlockFromCapture();
    sample->m_lock.lockForWriting();
    if (impl->m_handler)
        impl->m_handler->event(impl->m_owner, sample);
    sample->m_lock.unlockFromWriting();
    return noErr;
}

void CursorActionInput::CursorActionInputImpl::removeHandlers()
{
    if (m_mouseDownHandlerRef) {
        OSStatus err = RemoveEventHandler(m_mouseDownHandlerRef);
        ZEL_ASSERT(err == noErr);
        m_mouseDownHandlerRef = nullptr;
    }
    if (m_mouseUpHandlerRef) {
        OSStatus err = RemoveEventHandler(m_mouseUpHandlerRef);
        ZEL_ASSERT(err == noErr);
        m_mouseUpHandlerRef = nullptr;
    }
}

CursorActionInput::CursorActionInput() : m_pimpl(new CursorActionInputImpl)
{
    m_pimpl->m_owner = this;
    m_pimpl->m_sample = new Buffer<int>;
    m_pimpl->m_sample->retain();
}

CursorActionInput::~CursorActionInput()
{
    m_pimpl->m_enabled = false;
    m_pimpl->removeHandlers();
    if (m_pimpl->m_handler)
        m_pimpl->m_handler->release();
    m_pimpl->m_sample->release();
    delete m_pimpl;
}

void CursorActionInput::setCaptureHandler(Handler<CursorActionInput, int>* handler)
{
    Object::setObject(m_pimpl->m_handler, handler);
}

void CursorActionInput::prepareCapture()
{
    if (m_pimpl->m_mouseDownHandlerRef)
        return; // prepared again without a stop: the handlers are in place
    EventTypeSpec down{kEventClassMouse, kEventMouseDown};
    EventTypeSpec up{kEventClassMouse, kEventMouseUp};
    OSStatus err = InstallEventHandler(GetEventMonitorTarget(), NewEventHandlerUPP(&CursorActionInputImpl::mouseEvent),
                                       1, &down, m_pimpl, &m_pimpl->m_mouseDownHandlerRef);
    ZEL_ASSERT(err == noErr);
    err = InstallEventHandler(GetEventMonitorTarget(), NewEventHandlerUPP(&CursorActionInputImpl::mouseEvent), 1, &up,
                              m_pimpl, &m_pimpl->m_mouseUpHandlerRef);
    ZEL_ASSERT(err == noErr);
}

void CursorActionInput::startCapture()
{
    m_pimpl->m_enabled = true;
}

void CursorActionInput::pauseCapture()
{
    m_pimpl->m_enabled = false;
}

void CursorActionInput::unpauseCapture()
{
    m_pimpl->m_enabled = true;
}

void CursorActionInput::stopCapture()
{
    m_pimpl->m_enabled = false;
    m_pimpl->removeHandlers();
}

void CursorActionInput::getCaptureHandlers(std::set<CaptureHandler*>* handlers)
{
    if (m_pimpl->m_handler)
        handlers->insert(m_pimpl->m_handler);
}

} // namespace ZELCapture
