#include "core/inputs/CSCPoller.h"

#include <cstdio>
#include <exception>

#include "ZELCapture/CaptureHandler.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/cursor/CursorCapture.h"
#include "core/screen/ScreenCapture.h"
#include "core/foundation/ZELAssert.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

CSCPoller::CSCPoller(ScreenCapture* screenCapture, CursorCapture* cursorCapture, tagZELRect rect,
                     unsigned int frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel)
    : m_pScreenCapture(nullptr),
      m_pCursorCapture(nullptr),
      m_pCaptureBuffers(nullptr),
      m_captureHandler(nullptr),
      m_rect(rect),
      m_frameRate(frameRate),
      m_pixelFormat(pixelFormat),
      m_bytesPerPixel(bytesPerPixel),
      m_flushed(false)
{
    ZEL_ASSERT(screenCapture);
    Object::setObject(m_pScreenCapture, screenCapture);
    Object::setObject(m_pCursorCapture, cursorCapture);
    tagZELImageFormat format = screenCapture->getFormat();
    format.bytesPerPixel = 4;
    unsigned char flags = CaptureBuffer::kWithFrame | (cursorCapture ? CaptureBuffer::kWithCursor : 0);
    Object::setObject(m_pCaptureBuffers, new CaptureBufferArray(&format, 2, flags));
}

CSCPoller::~CSCPoller()
{
    m_pScreenCapture->release();
    if (m_pCursorCapture)
        m_pCursorCapture->release();
    m_pCaptureBuffers->release();
    if (m_captureHandler)
        m_captureHandler->release();
}

void CSCPoller::setCaptureHandler(VideoCaptureHandler* handler)
{
    ZEL_ASSERT(m_captureHandler == NULL);
    ZEL_ASSERT(handler != NULL);
    Object::setObject(m_captureHandler, handler);
    m_captureHandler->addInput(this);
}

CaptureHandler* CSCPoller::captureHandler() { return m_captureHandler; }

bool CSCPoller::isFlipped() { return m_pScreenCapture && m_pScreenCapture->isFlipped(); }

void CSCPoller::poll(double)
{
    if (m_flushed.load()) {
        // A recording after a stop: the flush left every slot marked captured.
        // No write() touches the ring until the flag is down.
        m_pCaptureBuffers->reset();
        m_flushed.store(false);
    }
    CaptureBuffer* slot = m_pCaptureBuffers->currentCapture();
    slot->lockForCapture();
    m_pScreenCapture->prepCaptureFrame(nullptr);
    m_pScreenCapture->captureFrame(slot->getFrameBuffer());
    slot->m_captureTime = CFAbsoluteTimeGetCurrent();
    if (m_pCursorCapture && slot->getCursorBuffer()) {
        m_pCursorCapture->captureCursor(slot->getCursorBuffer());
        m_pScreenCapture->manipulateMouse(slot->getCursorBuffer());
    }
}

void CSCPoller::onMissedPolls(unsigned int missed, double rate)
{
    CaptureBuffer* slot = m_pCaptureBuffers->currentCapture();
    slot->m_periods = int32_t(missed + 1);
    slot->m_rate = float(rate);
    m_pCaptureBuffers->stepCaptureBuffer();
    slot->unlockFromCapture();
}

void CSCPoller::write()
{
    if (m_flushed.load())
        return;
    CaptureBuffer* slot = m_pCaptureBuffers->nextWriteBuffer();
    slot->lockForWriting();
    if (m_flushed.load())
        return; // woken by the flush: not a frame
    try {
        if (m_captureHandler)
            m_captureHandler->videoEvent(this, slot);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "ZELCapture: writing a screen frame failed: %s\n", e.what());
    }
    slot->unlockFromWriting();
}

void CSCPoller::flushBuffers()
{
    // Nothing was polled since the last flush: its slots are still marked.
    if (m_flushed.load())
        return;
    int count = m_pCaptureBuffers->count();
    for (int i = 0; i < count; ++i)
        m_pCaptureBuffers->at(i)->lockForCapture();
    m_flushed.store(true);
    for (int i = 0; i < count; ++i)
        m_pCaptureBuffers->at(i)->unlockFromCapture();
}

} // namespace ZELCapture
