#include "core/images/CaptureBuffer.h"

#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

namespace {

FrameBuffer* makeFrame(tagZELImageFormat* pFrameFormat, unsigned char flags)
{
    if (!(flags & CaptureBuffer::kWithFrame))
        return nullptr;
    ZEL_ASSERT(pFrameFormat != NULL);
    auto* frame = new FrameBuffer(pFrameFormat);
    frame->retain();
    return frame;
}

} // namespace

CaptureBuffer::CaptureBuffer(tagZELImageFormat* frameFormat, unsigned char flags)
    : m_frame(makeFrame(frameFormat, flags)), m_cursor(nullptr), m_periods(0), m_rate(0), m_reserved(0),
      m_state(0), m_captureTime(0)
{
    if (flags & kWithCursor) {
        try {
            m_cursor = new CursorBuffer();
        } catch (...) {
            if (m_frame)
                m_frame->release();
            throw;
        }
        m_cursor->retain();
    }
}

CaptureBuffer::CaptureBuffer(CaptureBuffer const& other)
    : Object(other), m_frame(nullptr), m_cursor(nullptr), m_periods(other.m_periods), m_rate(other.m_rate),
      m_reserved(other.m_reserved), m_state(other.state()), m_captureTime(other.m_captureTime)
{
    if (other.m_frame) {
        m_frame = other.m_frame->clone();
        m_frame->retain();
    }
    if (other.m_cursor) {
        try {
            m_cursor = other.m_cursor->clone();
        } catch (...) {
            if (m_frame)
                m_frame->release();
            throw;
        }
        m_cursor->retain();
    }
}

CaptureBuffer::~CaptureBuffer()
{
    if (m_frame)
        m_frame->release();
    m_frame = nullptr;
    if (m_cursor)
        m_cursor->release();
    m_cursor = nullptr;
}

CaptureBuffer* CaptureBuffer::clone() const { return new CaptureBuffer(*this); }

void CaptureBuffer::lockForCapture()
{
    PthreadMutex::Lock lock(m_mutex);
    while (m_state != 0)
        m_written.wait(m_mutex);
}

void CaptureBuffer::unlockFromCapture()
{
    PthreadMutex::Lock lock(m_mutex);
    m_state = 1;
    m_captured.signal();
}

void CaptureBuffer::lockForWriting()
{
    PthreadMutex::Lock lock(m_mutex);
    while (m_state != 1)
        m_captured.wait(m_mutex);
}

void CaptureBuffer::unlockFromWriting()
{
    PthreadMutex::Lock lock(m_mutex);
    m_state = 0;
    m_written.signal();
}

void CaptureBuffer::reset()
{
    m_periods = 0;
    {
        PthreadMutex::Lock lock(m_mutex);
        m_state = 0;
    }
    if (m_cursor)
        m_cursor->reset();
    if (m_frame)
        m_frame->reset();
}

int32_t CaptureBuffer::state() const
{
    PthreadMutex::Lock lock(m_mutex);
    return m_state;
}

} // namespace ZELCapture
