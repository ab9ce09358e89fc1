// The application chooser of the presentation poller, over the window list.
// findCurrentWatcher runs on the poll thread; the listening calls on the
// host's thread, and the handler they install on the thread that serves this
// process's Apple Event port.
#pragma once

#include "inputs/slides/AppleEventInterface.h"
#include "inputs/slides/ApplescriptInterface.h"
#include "platform/carbon/AppleEvents.h"

namespace ZELCapture {

class ApplescriptImpl : public ApplescriptInterface {
public:
    ApplescriptImpl() : m_receiver(nullptr) {}
    virtual ~ApplescriptImpl();

    void startListeningForEvents(AppleEventReceiver* receiver) override;
    void stopListeningForEvents() override;
    PresentationWatcher*
    findCurrentWatcher(std::vector<std::pair<ProcessSerialNumber, PresentationWatcher*>> const& candidates) override;

    // The installed handler: `refcon` is the ApplescriptImpl (null: nothing is done).
    static OSErr aeHandler(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);

private:
    AppleEventReceiver* m_receiver;
};

} // namespace ZELCapture
