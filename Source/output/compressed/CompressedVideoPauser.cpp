#include "output/compressed/CompressedVideoPauser.h"

#include <iostream>

#include "core/foundation/ScopeExit.h"
#include "core/images/CaptureBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

CompressedVideoPauser::CompressedVideoPauser(CompressedVideoPauserHandler* handler)
    : m_handler(handler), m_pausing(false), m_secondsRecorded(0), m_stopped(false)
{
}

CompressedVideoPauser::~CompressedVideoPauser() { dropHeldFrames(); }

void CompressedVideoPauser::dropHeldFrames()
{
    for (CompressedCaptureBuffer* held : m_pauseBuffer)
        delete held;
    m_pauseBuffer.clear();
}

// Whatever a write throws, the held frames go and holding ends.
void CompressedVideoPauser::endHolding()
{
    dropHeldFrames();
    m_pausing = false;
}

void CompressedVideoPauser::startCapture()
{
    PthreadMutex::Lock g(m_mutex);
    endHolding();
    m_secondsRecorded = 0;
    m_stopped = false;
}

void CompressedVideoPauser::stopCapture()
{
    PthreadMutex::Lock g(m_mutex);
    endHolding(); // a stop that cut a pause short (a failure) writes nothing more
    m_stopped = true;
}

double CompressedVideoPauser::pausingCapture(double)
{
    PthreadMutex::Lock g(m_mutex);
    m_pausing = true;
    return m_secondsRecorded;
}

void CompressedVideoPauser::pauseCapture(double pausePoint)
{
    PthreadMutex::Lock g(m_mutex);
    ScopeExit end([this] { endHolding(); });
    catchUpCompressedVideo(pausePoint);
}

void CompressedVideoPauser::catchUpCompressedVideo(double pausePoint)
{
    for (auto it = m_pauseBuffer.begin(); it != m_pauseBuffer.end() && pausePoint > m_secondsRecorded; ++it) {
        std::cout << "--catching up karv" << std::endl;
        m_handler->processCompressedVideoEvent(*it, &m_secondsRecorded);
    }
}

bool CompressedVideoPauser::unpauseCapture()
{
    PthreadMutex::Lock g(m_mutex);
    if (!m_pausing)
        return false;
    ScopeExit end([this] { endHolding(); });
    for (CompressedCaptureBuffer* held : m_pauseBuffer)
        m_handler->processCompressedVideoEvent(held, &m_secondsRecorded);
    return true;
}

void CompressedVideoPauser::videoEvent(VideoEventIssuer*, CompressedCaptureBuffer* buffer)
{
    PthreadMutex::Lock g(m_mutex);
    if (m_stopped)
        return;
    if (m_pausing)
        m_pauseBuffer.push_back(buffer->clone());
    else
        m_handler->processCompressedVideoEvent(buffer, &m_secondsRecorded);
}

double CompressedVideoPauser::pauseBufferLength()
{
    PthreadMutex::Lock g(m_mutex);
    return calcCompressedPauseBufferLength(&m_pauseBuffer);
}

double CompressedVideoPauser::calcCompressedPauseBufferLength(std::list<CompressedCaptureBuffer*>* buffers)
{
    double seconds = 0;
    for (CompressedCaptureBuffer* held : *buffers) {
        CaptureBuffer* slot = held->m_buffer;
        if (slot && slot->m_rate > 0)
            seconds += double(slot->m_periods) / double(slot->m_rate);
    }
    return seconds;
}

double CompressedVideoPauser::numSecondsRecorded() const
{
    PthreadMutex::Lock g(m_mutex);
    return m_secondsRecorded;
}

} // namespace ZELCapture
