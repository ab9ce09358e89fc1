// Chooses among running presentation applications, and lets a host listen
// for incoming reply events (the framework itself never listens).
#pragma once

#include <utility>
#include <vector>

#include "platform/carbon/ProcessManager.h"

namespace ZELCapture {

class AppleEventReceiver;
class PresentationWatcher;

class ApplescriptInterface {
public:
    // Installs a handler for incoming 'aevt'/'ansr' events that passes each to
    // `receiver`, which must outlive the listening.
    virtual void startListeningForEvents(AppleEventReceiver* receiver) = 0;
    virtual void stopListeningForEvents() = 0;
    // The candidate whose process owns the front-most on-screen window, or null.
    virtual PresentationWatcher*
    findCurrentWatcher(std::vector<std::pair<ProcessSerialNumber, PresentationWatcher*>> const& candidates) = 0;

protected:
    ~ApplescriptInterface() = default;
};

} // namespace ZELCapture
