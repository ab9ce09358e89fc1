#include "inputs/slides/ApplescriptImpl.h"

#include "inputs/slides/ConcreteAppleEvent.h"
#include "platform/coregraphics/CGWindowList.h"

namespace ZELCapture {

ApplescriptImpl::~ApplescriptImpl() = default;

void ApplescriptImpl::startListeningForEvents(AppleEventReceiver* receiver)
{
    AEInstallEventHandler(kCoreEventClass, kAEAnswer, aeHandler, this, false);
    m_receiver = receiver;
}

void ApplescriptImpl::stopListeningForEvents() { AERemoveEventHandler(kCoreEventClass, kAEAnswer, aeHandler, false); }

OSErr ApplescriptImpl::aeHandler(const AppleEvent* event, AppleEvent*, SRefCon refcon)
{
    auto* self = static_cast<ApplescriptImpl*>(refcon);
    if (!self || !self->m_receiver)
        return noErr;
    ConcreteAppleEvent wrapper(event, false); // the event stays the Apple Event Manager's
    return self->m_receiver->receiveAppleEvent(&wrapper);
}

PresentationWatcher*
ApplescriptImpl::findCurrentWatcher(std::vector<std::pair<ProcessSerialNumber, PresentationWatcher*>> const& candidates)
{
    CFArrayRef windows =
        CGWindowListCopyWindowInfo(CGWindowListOption(kCGWindowListOptionOnScreenOnly | uint32_t(kCGWindowListExcludeDesktopElements)), kCGNullWindowID);
    if (!windows)
        return nullptr;
    PresentationWatcher* found = nullptr;
    for (CFIndex i = 0; i < CFArrayGetCount(windows) && !found; ++i) {
        auto info = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(windows, i));
        auto owner = static_cast<CFNumberRef>(CFDictionaryGetValue(info, kCGWindowOwnerPID));
        int32_t pid = 0;
        ProcessSerialNumber psn;
        if (!owner || !CFNumberGetValue(owner, kCFNumberIntType, &pid) || GetProcessForPID(pid, &psn) != 0)
            continue;
        for (auto const& candidate : candidates) {
            if (candidate.first.highLongOfPSN == psn.highLongOfPSN && candidate.first.lowLongOfPSN == psn.lowLongOfPSN) {
                found = candidate.second;
                break;
            }
        }
    }
    CFRelease(windows);
    return found;
}

} // namespace ZELCapture
