// The layer's notification thread: device disconnections and session
// run-time errors are posted to the default notification centre from this
// one thread, never from a device's delivery thread, so an observer may stop
// sessions (which joins the devices' threads) from its callback.
#pragma once

#include <functional>

namespace platform::qtkit {

// Queues `post` to run on the notification thread after what was queued
// before. Any thread. An exception out of `post` is reported and dropped.
void postOnNotificationThread(std::function<void()> post);
// Returns once everything queued before the call has run (at once when
// called on the notification thread). For tests that script a failure.
void waitForNotifications();
bool isNotificationThread();

} // namespace platform::qtkit
