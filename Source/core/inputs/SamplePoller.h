// What the interaction pollers share: a ring of two samples between the poll
// thread and the write thread, the handler that writes them and the time
// offset (the polling input's paused seconds) taken off every stamp.
#pragma once

#include "ZELCapture/Handler.h"
#include "ZELCapture/Poller.h"
#include "ZELCapture/PollerTimeOffsetProvider.h"
#include "core/foundation/Buffer.h"
#include "core/foundation/RingRWArray.h"
#include "core/foundation/ZELAssert.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

template <class Self, class T>
class SamplePoller : public Poller {
public:
    typedef Handler<Self, T> HandlerType;

    SamplePoller() : m_handler(nullptr), m_ring(new RingRWArray<Buffer<T>>(2)), m_timeOffsetProvider(nullptr)
    {
        m_ring->retain();
        for (int i = 0; i < 2; ++i)
            m_ring->setAt(i, new Buffer<T>);
    }
    ~SamplePoller() override
    {
        if (m_handler)
            m_handler->release();
        m_ring->release();
    }

    void setTimeOffsetProvider(PollerTimeOffsetProvider* provider) override { m_timeOffsetProvider = provider; }
    void onMissedPolls(unsigned int, double) override {}
    CaptureHandler* captureHandler() override { return m_handler; }
    // Set-up thread: the new handler is retained, the one it replaces released.
    void setCaptureHandler(HandlerType* handler) { Object::setObject(m_handler, handler); }

    // Write thread.
    void write() override
    {
        Buffer<T>* slot = m_ring->beginWrite();
        if (!slot)
            return;
        ZEL_ASSERT(m_handler != NULL);
        if (!keepsRecord(slot->m_value)) {
            m_ring->skipWrite(slot);
            return;
        }
        m_handler->event(static_cast<Self*>(this), slot);
    }
    // Stopping thread, after the poll thread has ended.
    void flushBuffers() override { m_ring->flush(); }

protected:
    // Whether a sample goes to the file (the cursor-action poller drops its 0s).
    virtual bool keepsRecord(T const&) const { return true; }
    double stamp() const
    {
        return CFAbsoluteTimeGetCurrent() - (m_timeOffsetProvider ? m_timeOffsetProvider->offset() : 0.0);
    }

    HandlerType* m_handler;
    RingRWArray<Buffer<T>>* m_ring;
    PollerTimeOffsetProvider* m_timeOffsetProvider;
};

} // namespace ZELCapture
