#include "core/inputs/DirtyRectInput.h"

#include "ZELCapture/CaptureState.h"
#include "core/foundation/Buffer.h"
#include "core/foundation/ZELAssert.h"
#include "platform/coregraphics/CGScreenRefresh.h"
#include "platform/corefoundation/CFTime.h"

#include <atomic>

namespace ZELCapture {

struct DirtyRectInput::DirtyRectInputImpl {
    DirtyRectInput* m_owner;
    Buffer<DirtyRectArray> m_sample;
    Handler<DirtyRectInput, DirtyRectArray>* m_handler = nullptr;
    std::atomic<int> m_state{3};
    std::atomic<double> m_pausedTime{0.0};
    double m_lastPauseTime = 0.0;
    bool m_registered = false;

    static void refresh(uint32_t count, const CGRect* rects, void* userInfo);
    void registerCallback();
    void unregisterCallback();
};

void DirtyRectInput::DirtyRectInputImpl::refresh(uint32_t count, const CGRect* rects, void* userInfo)
{
    auto* impl = static_cast<DirtyRectInputImpl*>(userInfo);
    Buffer<DirtyRectArray>& sample = impl->m_sample;
    sample.m_lock.lockForCapture();
    sample.m_value = DirtyRectArray(count, rects);
    sample.m_time = CFAbsoluteTimeGetCurrent() - impl->m_pausedTime;
    sample.m_lock.unlockFromCapture();
    sample.m_lock.lockForWriting();
    if (impl->m_handler)
        impl->m_handler->event(impl->m_owner, &sample);
    sample.m_lock.unlockFromWriting();
}

void DirtyRectInput::DirtyRectInputImpl::registerCallback()
{
    CGError err = CGRegisterScreenRefreshCallback(&refresh, this);
    ZEL_ASSERT(err == kCGErrorSuccess);
    m_registered = true;
}

void DirtyRectInput::DirtyRectInputImpl::unregisterCallback()
{
    if (!m_registered)
        return;
    CGUnregisterScreenRefreshCallback(&refresh, this);
    m_registered = false;
}

DirtyRectInput::DirtyRectInput() : m_pimpl(new DirtyRectInputImpl)
{
    m_pimpl->m_owner = this;
}

DirtyRectInput::~DirtyRectInput()
{
    m_pimpl->unregisterCallback();
    if (m_pimpl->m_handler)
        m_pimpl->m_handler->release();
    delete m_pimpl;
}

void DirtyRectInput::setCaptureHandler(Handler<DirtyRectInput, DirtyRectArray>* handler)
{
    Object::setObject(m_pimpl->m_handler, handler);
}

void DirtyRectInput::prepareCapture()
{
    m_pimpl->m_state = CaptureState::Prepared;
}

void DirtyRectInput::startCapture()
{
    m_pimpl->registerCallback();
    m_pimpl->m_state = CaptureState::Running;
}

void DirtyRectInput::pauseCapture()
{
    m_pimpl->m_lastPauseTime = CFAbsoluteTimeGetCurrent();
    m_pimpl->unregisterCallback();
    m_pimpl->m_state = CaptureState::Paused;
}

// A pause that does not measure positive (a clock set back) adds nothing.
void DirtyRectInput::unpauseCapture()
{
    double paused = CFAbsoluteTimeGetCurrent() - m_pimpl->m_lastPauseTime;
    if (paused > 0)
        m_pimpl->m_pausedTime = m_pimpl->m_pausedTime + paused;
    m_pimpl->registerCallback();
    m_pimpl->m_state = CaptureState::Running;
}

void DirtyRectInput::stopCapture()
{
    m_pimpl->unregisterCallback();
    m_pimpl->m_state = CaptureState::Stopped;
}

void DirtyRectInput::getCaptureHandlers(std::set<CaptureHandler*>* handlers)
{
    if (m_pimpl->m_handler)
        handlers->insert(m_pimpl->m_handler);
}

int DirtyRectInput::state() const
{
    return m_pimpl->m_state;
}

} // namespace ZELCapture
