#include "core/inputs/WriteThread.h"

#include <cstdio>
#include <exception>

#include "ZELCapture/CaptureHandler.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/inputs/CursorScreenComposite.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

WriteThread::WriteThread(CaptureBufferArray* buffers, VideoCaptureHandler* handler,
                         CursorScreenComposite* composite)
    : Thread(kDefaultPriority, kDefaultPolicy),
      m_pCaptureBuffers(nullptr),
      m_pCaptureHandler(nullptr),
      m_pComposite(composite)
{
    ZEL_ASSERT(buffers);
    ZEL_ASSERT(handler);
    Object::setObject(m_pCaptureBuffers, buffers);
    Object::setObject(m_pCaptureHandler, handler);
}

WriteThread::~WriteThread()
{
    if (m_pCaptureBuffers)
        m_pCaptureBuffers->release();
    if (m_pCaptureHandler)
        m_pCaptureHandler->release();
}

void WriteThread::run()
{
    VideoEventIssuer* issuer = m_pComposite;
    while (m_pComposite && m_pComposite->keepWriting()) {
        CaptureBuffer* slot = m_pCaptureBuffers->nextWriteBuffer();
        slot->lockForWriting();
        // The stop sequence marks every slot captured to wake this thread:
        // what it finds then is not a frame.
        if (!m_pComposite->keepWriting())
            return;
        // A handler that fails on one frame must not stall the capture thread,
        // which waits for this slot: report it and free the slot all the same.
        try {
            m_pCaptureHandler->videoEvent(issuer, slot);
            doAdditionalWriting();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "ZELCapture: writing a screen frame failed: %s\n", e.what());
        }
        slot->unlockFromWriting();
    }
}

} // namespace ZELCapture
