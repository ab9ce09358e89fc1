#include "ZELCapture/PollingInput.h"

#include <cmath>
#include <string>

#include "ZELCapture/Poller.h"
#include "ZELCapture/ZELException.h"
#include "core/inputs/PollingThreads.h"
#include "core/foundation/ZELAssert.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

PollingInput::PollingInput(double rate)
    : m_pollThread(nullptr), m_writeThread(nullptr), m_rate(rate), m_state(Stopped), m_pausedTime(0),
      m_lastPauseTime(0)
{
    if (!(rate >= 1.0) || !std::isfinite(rate))
        throw ZELException("PollingInput: the poll rate must be at least 1 per second, got " + std::to_string(rate));
}

PollingInput::~PollingInput()
{
    for (Poller* poller : m_pollers)
        poller->release();
    if (m_pollThread)
        m_pollThread->release();
    if (m_writeThread)
        m_writeThread->release();
}

void PollingInput::addPoller(Poller* poller)
{
    poller->retain();
    m_pollers.push_back(poller);
    poller->setTimeOffsetProvider(this);
}

void PollingInput::prepareCapture()
{
    ZEL_ASSERT(m_pollThread == NULL);
    m_pollThread = new PollingThread(float(m_rate), &m_pollers);
    m_pollThread->retain();
    ZEL_ASSERT(m_writeThread == NULL);
    m_writeThread = new PollWriteThread(&m_pollers);
    m_writeThread->retain();
    // A new recording: its stamps must not carry the last one's pauses.
    m_pausedTime = 0;
    m_state = Prepared;
}

void PollingInput::startCapture()
{
    ZEL_ASSERT(m_pollThread != NULL);
    m_pollThread->start();
    ZEL_ASSERT(m_writeThread != NULL);
    m_writeThread->setRunning(true);
    m_writeThread->start();
    m_state = Running;
}

void PollingInput::pauseCapture()
{
    if (m_state != Running)
        return;
    m_pollThread->stop();
    m_pollThread->join();
    // Measured from the end of the last poll: the loop may poll once more after
    // the stop, and a pause counted from before that poll would make the first
    // stamps after the resume earlier than the last ones before the pause.
    m_lastPauseTime = CFAbsoluteTimeGetCurrent();
    m_state = Paused;
}

void PollingInput::unpauseCapture()
{
    if (m_state != Paused)
        return;
    const double resumeTime = CFAbsoluteTimeGetCurrent();
    // A clock that did not advance (or was set back) adds nothing.
    if (resumeTime - m_lastPauseTime > 0)
        m_pausedTime += resumeTime - m_lastPauseTime;
    m_pollThread->start();
    m_state = Running;
}

void PollingInput::stopCapture()
{
    if (!m_pollThread && !m_writeThread)
        return;
    const bool started = m_state == Running || m_state == Paused;
    if (m_state == Running) {
        m_pollThread->stop();
        m_pollThread->join();
    }
    if (m_pollThread) {
        m_pollThread->release();
        m_pollThread = nullptr;
    }
    for (Poller* poller : m_pollers)
        poller->flushBuffers();
    if (m_writeThread) {
        if (started) {
            m_writeThread->setRunning(false);
            m_writeThread->join();
        }
        m_writeThread->release();
        m_writeThread = nullptr;
    }
    m_state = Stopped;
}

void PollingInput::getCaptureHandlers(std::set<CaptureHandler*>* handlers)
{
    for (Poller* poller : m_pollers)
        if (CaptureHandler* handler = poller->captureHandler())
            handlers->insert(handler);
}

} // namespace ZELCapture
