#include "core/inputs/CaptureThread.h"

#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/images/CursorBuffer.h"
#include "core/cursor/CursorCapture.h"
#include "core/inputs/CursorScreenComposite.h"
#include "core/screen/ScreenCapture.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

CaptureThread::CaptureThread(CaptureBufferArray* pCaptureBuffers, ScreenCapture* pScreenCapture,
                             CursorCapture* cursorCapture, float rate, bool, int,
                             CursorScreenComposite const* composite)
    : Timer(rate, kDefaultPriority, kDefaultPolicy),
      m_pScreenCapture(nullptr),
      m_pCursorCapture(nullptr),
      m_pCaptureBuffers(nullptr),
      m_bFrameCaptured(false),
      m_pSpareCursor(nullptr),
      m_pComposite(composite)
{
    ZEL_ASSERT(pCaptureBuffers);
    ZEL_ASSERT(pScreenCapture);
    Object::setObject(m_pCaptureBuffers, pCaptureBuffers);
    Object::setObject(m_pScreenCapture, pScreenCapture);
    Object::setObject(m_pCursorCapture, cursorCapture);
}

CaptureThread::~CaptureThread()
{
    ZEL_ASSERT(m_pScreenCapture);
    ZEL_ASSERT(m_pCaptureBuffers);
    m_pScreenCapture->release();
    m_pCaptureBuffers->release();
    if (m_pCursorCapture)
        m_pCursorCapture->release();
    if (m_pSpareCursor)
        m_pSpareCursor->release();
}

double CaptureThread::timerFunc()
{
    CaptureBuffer* slot = m_pCaptureBuffers->currentCapture();
    CursorBuffer* cursor = slot->getCursorBuffer();
    slot->lockForCapture();
    m_tickAborted = !m_running;
    if (m_tickAborted) {
        // Told to stop while waiting for the writer: the slot stays free.
        m_bFrameCaptured = false;
        return 0.0;
    }
    CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    slot->m_captureTime = now;
    if (m_pCursorCapture && cursor)
        m_pCursorCapture->captureCursor(cursor);
    m_pScreenCapture->prepCaptureFrame(nullptr);
    m_bFrameCaptured = m_pScreenCapture->captureFrame(slot->getFrameBuffer());
    if (cursor) {
        m_pScreenCapture->manipulateMouse(cursor);
        if (!m_bFrameCaptured) {
            // Keep what this tick learnt about the cursor: the next tick captures
            // into the same slot, and a capture reports a new image only once.
            auto* spare = new CursorBuffer();
            spare->retain();
            cursor->copyTo(spare);
            if (m_pSpareCursor) {
                spare->m_changed = spare->m_changed || m_pSpareCursor->m_changed;
                m_pSpareCursor->release();
            }
            m_pSpareCursor = spare;
        }
    }
    return now;
}

void CaptureThread::onMissedExecutionsCalculated()
{
    if (!m_bFrameCaptured) {
        if (!m_tickAborted)
            m_pendingPeriods += m_missedExecutions + 1;
        return;
    }
    CaptureBuffer* slot = m_pCaptureBuffers->currentCapture();
    if (m_pSpareCursor) {
        // The frame carries its own, fresh cursor; a new image seen during the
        // failed ticks must still be reported as a change.
        if (CursorBuffer* cursor = slot->getCursorBuffer())
            cursor->m_changed = cursor->m_changed || m_pSpareCursor->m_changed;
        m_pSpareCursor->release();
        m_pSpareCursor = nullptr;
    }
    slot->m_periods = int32_t(m_missedExecutions + 1 + m_pendingPeriods);
    m_pendingPeriods = 0;
    slot->m_rate = m_rate;
    m_pCaptureBuffers->stepCaptureBuffer();
    // Only ever lowers the flag, so a stop() from the owner is never undone.
    if (!m_pComposite || !m_pComposite->keepCapturing())
        m_running = false;
    slot->unlockFromCapture();
}

} // namespace ZELCapture
