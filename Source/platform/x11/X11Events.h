// The process's one X event thread: it reads the shared connection's events and
// hands each to the callbacks registered for its type.
// Platform-private: include only from Source/platform/ .cpp files (it pulls in Xlib).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>

namespace platform::x11 {

// Runs on the event thread, once per event of its type. For GenericEvent the
// cookie's data is fetched before the call and freed after it. A callback must
// not block for long: every other callback waits behind it.
using EventCallback = std::function<void(XEvent const& event)>;

constexpr int kAnyEventType = -1;

// Registers `callback` for events of `eventType` (kAnyEventType: all events) and
// starts the event thread if it is not running. Answers a token for
// removeEventCallback. Any thread may call it, a callback included. Throws
// SetupException when the connection cannot be opened.
uint64_t addEventCallback(int eventType, EventCallback callback);

// Unregisters the callback of `token`. Waits until a call of it in flight has
// returned, so after this answers true the callback is never running and never
// runs again. Refused (answers false, nothing changes) on the event thread itself,
// where that wait could never end; also false for an unknown token.
bool removeEventCallback(uint64_t token);

// True on the event thread (inside a callback).
bool onEventThread();

// Stops and joins the event thread; callbacks still registered are dropped.
// Called at process exit before the connection closes.
void shutdownEventThread();

} // namespace platform::x11
