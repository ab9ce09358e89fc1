#include "core/inputs/CSC2Thread.h"

#include "ZELCapture/CaptureState.h"
#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/inputs/CaptureThread.h"
#include "core/screen/ScreenCapture.h"
#include "core/inputs/WriteThread.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

CSC2Thread::CSC2Thread(ScreenCapture* screenCapture, CursorCapture* cursorCapture, float frameRate, bool option,
                       int value, int ringSize)
    : CursorScreenComposite(screenCapture, cursorCapture, frameRate, option, value),
      m_pCaptureThread(nullptr),
      m_pWriteThread(nullptr),
      m_state(Stopped)
{
    tagZELImageFormat format = screenCapture->getFormat();
    format.bytesPerPixel = 4;
    unsigned char flags = CaptureBuffer::kWithFrame | (cursorCapture ? CaptureBuffer::kWithCursor : 0);
    setCaptureBuffers(new CaptureBufferArray(&format, ringSize, flags));
    m_pScreenCapture->attachToCaptureBufferArray(m_pCaptureBuffers);
}

CSC2Thread::~CSC2Thread()
{
    // Threads that outlived their input would use it after it is gone.
    if (m_bIsRunning)
        stopCapture();
    if (m_pCaptureThread)
        m_pCaptureThread->release();
    if (m_pWriteThread)
        m_pWriteThread->release();
}

CaptureThread* CSC2Thread::createCaptureThread()
{
    return new CaptureThread(m_pCaptureBuffers, m_pScreenCapture, m_pCursorCapture, m_frameRate, m_option, m_value,
                             this);
}

WriteThread* CSC2Thread::createWriteThread(CursorScreenComposite* composite)
{
    return new WriteThread(m_pCaptureBuffers, m_captureHandler, composite);
}

void CSC2Thread::prepareCapture()
{
    if (!m_captureHandler)
        throw ZELException("CSC2Thread has no capture handler: set one before preparing it.");
    // Replacing the threads of a running input would release them while they run.
    if (m_bIsRunning)
        throw ZELException("CSC2Thread is capturing: stop it before preparing it again.");
    Object::setObject(m_pCaptureThread, static_cast<CaptureThread*>(nullptr));
    Object::setObject(m_pCaptureThread, createCaptureThread());
    Object::setObject(m_pWriteThread, static_cast<WriteThread*>(nullptr));
    Object::setObject(m_pWriteThread, createWriteThread(this));
    m_state = Prepared;
}

void CSC2Thread::startCapture()
{
    ZEL_ASSERT(!m_bIsRunning);
    ZEL_ASSERT(m_pCaptureThread);
    ZEL_ASSERT(m_pWriteThread);
    m_bIsRunning = true;
    m_pCaptureBuffers->reset();
    setKeepCapturing(true);
    setKeepWriting(true);
    m_pCaptureThread->start();
    m_pWriteThread->start();
    m_state = Running;
}

void CSC2Thread::pauseCapture()
{
    ZEL_ASSERT(m_bIsRunning);
    m_bIsRunning = false;
    stopCapturing();
    m_state = Paused;
}

void CSC2Thread::unpauseCapture()
{
    ZEL_ASSERT(!m_bIsRunning);
    m_pCaptureBuffers->reset();
    setKeepCapturing(true);
    setKeepWriting(true);
    prepareCapture();
    startCapture();
}

void CSC2Thread::stopCapture()
{
    if (m_bIsRunning) {
        stopCapturing();
        m_bIsRunning = false;
    }
    m_state = Stopped;
}

void CSC2Thread::stopCapturing()
{
    setKeepCapturing(false);
    if (m_pCaptureThread) {
        m_pCaptureThread->stop();
        m_pCaptureThread->join();
    }
    int count = m_pCaptureBuffers->count();
    // Waits until the writer, still running, has written every captured slot.
    for (int i = 0; i < count; ++i)
        m_pCaptureBuffers->at(i)->lockForCapture();
    setKeepWriting(false);
    // Wakes a writer waiting for a slot that will not be filled.
    for (int i = 0; i < count; ++i)
        m_pCaptureBuffers->at(i)->unlockFromCapture();
    if (m_pWriteThread)
        m_pWriteThread->join();
    Object::setObject(m_pCaptureThread, static_cast<CaptureThread*>(nullptr));
    Object::setObject(m_pWriteThread, static_cast<WriteThread*>(nullptr));
}

} // namespace ZELCapture
