#include "core/inputs/CursorThread.h"

#include <cstdio>
#include <exception>

#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/cursor/CursorCapture.h"
#include "core/inputs/CursorInput.h"
#include "core/screen/ScreenCapture.h"
#include "core/foundation/ZELAssert.h"

using namespace ZELCapture;

CursorThread::CursorThread(CaptureBuffer* pCaptureBuffer, CursorCapture* pCursorCapture,
                           CursorCaptureHandler* pCaptureHandler, float rate, CursorInput* pMaster,
                           ScreenCapture* pScreenCapture)
    : Timer(rate, kDefaultPriority, kDefaultPolicy),
      m_pCursorCapture(nullptr),
      m_pCaptureBuffer(nullptr),
      m_pCaptureHandler(nullptr),
      m_pMaster(pMaster),
      m_pScreenCapture(nullptr)
{
    ZEL_ASSERT(pCaptureBuffer && pCaptureBuffer->getCursorBuffer());
    ZEL_ASSERT(pCursorCapture);
    ZEL_ASSERT(pCaptureHandler);
    ZEL_ASSERT(pMaster);
    ZEL_ASSERT(pScreenCapture);
    Object::setObject(m_pCaptureBuffer, pCaptureBuffer);
    Object::setObject(m_pCursorCapture, pCursorCapture);
    Object::setObject(m_pCaptureHandler, pCaptureHandler);
    Object::setObject(m_pScreenCapture, pScreenCapture);
}

CursorThread::~CursorThread()
{
    m_pCaptureBuffer->release();
    m_pCursorCapture->release();
    m_pCaptureHandler->release();
    m_pScreenCapture->release();
}

double CursorThread::timerFunc()
{
    CursorBuffer* cursor = m_pCaptureBuffer->getCursorBuffer();
    m_pCursorCapture->captureCursor(cursor);
    m_pScreenCapture->manipulateMouse(cursor);
    return CFAbsoluteTimeGetCurrent();
}

void CursorThread::onMissedExecutionsCalculated()
{
    m_pCaptureBuffer->m_periods = int32_t(m_missedExecutions + 1);
    m_pCaptureBuffer->m_rate = m_rate;
    // A handler that fails on one sample is reported; the next period goes on.
    try {
        m_pCaptureHandler->cursorEvent(m_pMaster, m_pCaptureBuffer);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "ZELCapture: writing a cursor sample failed: %s\n", e.what());
    }
}
