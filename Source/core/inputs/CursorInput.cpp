#include "core/inputs/CursorInput.h"

#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/cursor/CursorCapture.h"
#include "core/inputs/CursorThread.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/screen/ScreenCapture.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

CursorInput::CursorInput(CursorCapture* cursorCapture, float rate, ScreenCapture* screenCapture)
    : m_pCursorThread(nullptr),
      m_threadStarted(false),
      m_pScreenCapture(nullptr),
      m_pCursorCapture(nullptr),
      m_pCursorCaptureBuffer(nullptr),
      m_pMouseLocationCapture(nullptr),
      m_rate(rate),
      m_captureHandler(nullptr)
{
    ZEL_ASSERT(cursorCapture);
    ZEL_ASSERT(screenCapture);
    Object::setObject(m_pCursorCapture, cursorCapture);
    Object::setObject(m_pScreenCapture, screenCapture);
    Object::setObject(m_pCursorCaptureBuffer, new CaptureBuffer(nullptr, CaptureBuffer::kWithCursor));
    Object::setObject(m_pMouseLocationCapture, MouseLocationCapture::create());
    m_pCursorCapture->setMouseLocationCapture(m_pMouseLocationCapture);
}

CursorInput::~CursorInput()
{
    // The thread holds a plain pointer to this input: it must end first.
    stopCapture();
    ZEL_ASSERT(m_pCursorCapture);
    ZEL_ASSERT(m_pScreenCapture);
    ZEL_ASSERT(m_pCursorCaptureBuffer);
    ZEL_ASSERT(m_pMouseLocationCapture);
    m_pCursorCapture->release();
    m_pScreenCapture->release();
    m_pCursorCaptureBuffer->release();
    m_pMouseLocationCapture->release();
    if (m_captureHandler)
        m_captureHandler->release();
}

void CursorInput::setCaptureHandler(CursorCaptureHandler* handler)
{
    if (!handler)
        throw ZELException("Setting MediaInput's capture handler to NULL.");
    Object::setObject(m_captureHandler, handler);
}

void CursorInput::prepareCapture()
{
    if (m_threadStarted)
        throw ZELException("CursorInput is capturing: stop it before preparing it again.");
    if (!m_captureHandler)
        throw ZELException("CursorInput has no capture handler: set one before preparing it.");
    Object::setObject(m_pCursorThread, static_cast<CursorThread*>(nullptr));
    Object::setObject(m_pCursorThread, new CursorThread(m_pCursorCaptureBuffer, m_pCursorCapture, m_captureHandler,
                                                        m_rate, this, m_pScreenCapture));
}

void CursorInput::startCapture()
{
    if (!m_pCursorThread || m_threadStarted)
        return;
    m_threadStarted = true;
    m_pCursorThread->start();
}

void CursorInput::stopCapture()
{
    if (!m_pCursorThread)
        return;
    if (m_threadStarted) {
        m_pCursorThread->stop();
        m_pCursorThread->join();
        m_threadStarted = false;
    }
    Object::setObject(m_pCursorThread, static_cast<CursorThread*>(nullptr));
}

} // namespace ZELCapture
