#include "platform/qtkit/QTKitNotifications.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTKitDefines.h"

const char* const QTMediaTypeVideo = "vide";
const char* const QTMediaTypeSound = "soun";
const char* const QTMediaTypeMuxed = "muxx";
const char* const QTKitErrorDomain = "QTKitErrorDomain";
const char* const QTCaptureSessionRuntimeErrorNotification = "QTCaptureSessionRuntimeErrorNotification";
const char* const QTCaptureSessionErrorKey = "QTCaptureSessionErrorKey";
const char* const QTCaptureDeviceWasDisconnectedNotification = "QTCaptureDeviceWasDisconnectedNotification";
const char* const QTCaptureDeviceWasConnectedNotification = "QTCaptureDeviceWasConnectedNotification";

namespace platform::qtkit {

namespace {

class NotificationThread {
public:
    NotificationThread()
    {
        m_thread = std::thread([this] { run(); });
    }

    void post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(work));
            ++m_queued;
        }
        m_ready.notify_all();
    }

    void wait()
    {
        if (isCurrent())
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        uint64_t target = m_queued;
        m_done.wait(lock, [&] { return m_finished >= target; });
    }

    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [&] { return !m_queue.empty(); });
            std::function<void()> work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            {
                auto* pool = new NSAutoreleasePool;
                try {
                    work();
                } catch (std::exception const& e) {
                    std::fprintf(stderr, "QTKit notification failed: %s\n", e.what());
                } catch (...) {
                    std::fprintf(stderr, "QTKit notification failed\n");
                }
                pool->release();
            }
            lock.lock();
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_queue;
    uint64_t m_queued = 0;
    uint64_t m_finished = 0;
    std::thread m_thread;
};

NotificationThread& notificationThread()
{
    // Never destroyed: a device thread may still post while the process ends,
    // and the process's end does not wait for this thread.
    static NotificationThread* thread = new NotificationThread;
    return *thread;
}

} // namespace

void postOnNotificationThread(std::function<void()> post) { notificationThread().post(std::move(post)); }

void waitForNotifications() { notificationThread().wait(); }

bool isNotificationThread() { return notificationThread().isCurrent(); }

} // namespace platform::qtkit
