// Foundation's notifications: named messages with an object and user
// information, posted to a centre that calls every matching observer on the
// posting thread.
//
// An observer is an identity (any pointer, normally the object that
// registers) with callbacks. removeObserver is the end of an observer's
// life: once it returns, no callback of that observer runs on another thread
// and none will start, so the owner may then destroy what the callbacks use.
// It may be called from inside one of the observer's own callbacks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NSDictionary.h"

class NSNotification : public NSObject {
public:
    // `object` and `userInfo` may be null; both are retained.
    NSNotification(std::string name, NSObject* object, NSDictionary* userInfo);
    std::string const& name() const { return m_name; }
    // Borrowed.
    NSObject* object() const { return m_object; }
    NSDictionary* userInfo() const { return m_userInfo; }
    std::string description() const override;

protected:
    ~NSNotification() override;

private:
    std::string m_name;
    NSObject* m_object;
    NSDictionary* m_userInfo;
};

class NSNotificationCenter {
public:
    using Callback = std::function<void(NSNotification*)>;

    // The process-wide centre; it lives until the process ends.
    static NSNotificationCenter* defaultCenter();

    NSNotificationCenter() = default;
    NSNotificationCenter(NSNotificationCenter const&) = delete;
    NSNotificationCenter& operator=(NSNotificationCenter const&) = delete;

    // Any thread. Calls `callback` for every later notification named `name`
    // from `object` (null: from any object). Neither the observer nor the
    // object is retained: the object is only compared.
    void addObserver(const void* observer, std::string const& name, const NSObject* object, Callback callback);
    // Any thread: removes every registration of `observer` and waits for its
    // callbacks running on other threads (see above).
    void removeObserver(const void* observer);

    // Calls the matching observers in registration order on the calling
    // thread, then returns. An exception out of a callback is reported on
    // standard error and the other observers are still called.
    void postNotification(NSNotification* notification);
    void postNotificationName(std::string const& name, NSObject* object, NSDictionary* userInfo = nullptr);

private:
    struct Registration {
        const void* observer;
        std::string name;
        const NSObject* object;
        Callback callback;
        bool removed = false;
        std::vector<std::thread::id> running; // threads inside the callback now
    };

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::shared_ptr<Registration>> m_registrations;
};
