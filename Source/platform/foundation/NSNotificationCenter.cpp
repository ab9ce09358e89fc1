#include "platform/foundation/NSNotificationCenter.h"

#include <algorithm>
#include <cstdio>
#include <exception>

NSNotification::NSNotification(std::string name, NSObject* object, NSDictionary* userInfo)
    : m_name(std::move(name)), m_object(nullptr), m_userInfo(nullptr)
{
    NSObjectAssign(m_object, object);
    NSObjectAssign(m_userInfo, userInfo);
}

NSNotification::~NSNotification()
{
    if (m_object)
        m_object->release();
    if (m_userInfo)
        m_userInfo->release();
}

std::string NSNotification::description() const
{
    return "NSConcreteNotification {name = " + m_name + "; object = " + (m_object ? m_object->description() : "(null)")
        + (m_userInfo ? "; userInfo = " + m_userInfo->description() : "") + "}";
}

NSNotificationCenter* NSNotificationCenter::defaultCenter()
{
    // Never destroyed: observers may still be removed while the process ends.
    static NSNotificationCenter* center = new NSNotificationCenter;
    return center;
}

void NSNotificationCenter::addObserver(const void* observer, std::string const& name, const NSObject* object,
                                       Callback callback)
{
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->object = object;
    registration->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registrations.push_back(std::move(registration));
}

void NSNotificationCenter::removeObserver(const void* observer)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<Registration>> removed;
    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
        if ((*it)->observer == observer) {
            (*it)->removed = true;
            removed.push_back(*it);
            it = m_registrations.erase(it);
        } else {
            ++it;
        }
    }
    const std::thread::id self = std::this_thread::get_id();
    // A callback on this very thread is the caller itself: waiting for it would never end.
    m_finished.wait(lock, [&] {
        for (auto const& registration : removed)
            for (std::thread::id thread : registration->running)
                if (thread != self)
                    return false;
        return true;
    });
}

void NSNotificationCenter::postNotification(NSNotification* notification)
{
    if (!notification)
        return;
    notification->retain();
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto const& registration : m_registrations)
            if (registration->name == notification->name()
                && (!registration->object || registration->object == notification->object()))
                matching.push_back(registration);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (auto const& registration : matching) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (registration->removed)
                continue;
            registration->running.push_back(self);
        }
        try {
            registration->callback(notification);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "notification %s: observer failed: %s\n", notification->name().c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "notification %s: observer failed\n", notification->name().c_str());
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto& running = registration->running;
            running.erase(std::find(running.begin(), running.end(), self));
        }
        m_finished.notify_all();
    }
    notification->release();
}

void NSNotificationCenter::postNotificationName(std::string const& name, NSObject* object, NSDictionary* userInfo)
{
    auto* notification = new NSNotification(name, object, userInfo);
    postNotification(notification);
    notification->release();
}
