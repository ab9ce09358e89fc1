#include "core/inputs/PollingThreads.h"

#include "ZELCapture/Poller.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

PollingThread::PollingThread(float rate, std::vector<Poller*>* pollers)
    : Timer(rate, kDefaultPriority, kDefaultPolicy), m_pollers(pollers)
{
}

double PollingThread::timerFunc()
{
    double now = CFAbsoluteTimeGetCurrent();
    for (Poller* poller : *m_pollers)
        poller->poll(double(m_rate));
    return now;
}

void PollingThread::onMissedExecutionsCalculated()
{
    for (Poller* poller : *m_pollers)
        poller->onMissedPolls(m_missedExecutions, double(m_rate));
}

PollWriteThread::PollWriteThread(std::vector<Poller*>* pollers)
    : Thread(kDefaultPriority, kDefaultPolicy), m_pollers(pollers), m_running(false)
{
}

void PollWriteThread::run()
{
    if (m_pollers->empty()) {
        // Nothing to wait on: a real-time thread must not spin until the stop.
        while (m_running)
            platform::corefoundation::sleepMicroseconds(10000);
        return;
    }
    do {
        for (Poller* poller : *m_pollers)
            poller->write();
    } while (m_running);
}

} // namespace ZELCapture
