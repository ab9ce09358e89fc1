#include "platform/coregraphics/CGEventSource.h"

#include "platform/corefoundation/CFObject.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Input.h"

#include <X11/X.h>

#include <atomic>
#include <mutex>

struct CGEventSource : platform::corefoundation::Object {
    explicit CGEventSource(CGEventSourceStateID id) : platform::corefoundation::Object(310), stateID(id) {}
    CGEventSourceStateID stateID;
};

namespace {

std::atomic<uint32_t> s_leftDown{0}, s_leftUp{0}, s_rightDown{0}, s_rightUp{0}, s_otherDown{0}, s_otherUp{0};
std::mutex s_countingMutex;
bool s_counting = false; // the listener is in; it stays while the connection does

// The listener goes with the connection; counters never go back.
void forgetConnection(Display*)
{
    std::lock_guard<std::mutex> lock(s_countingMutex);
    s_counting = false;
}

void count(int button, bool pressed)
{
    if (button == 1)
        ++(pressed ? s_leftDown : s_leftUp);
    else if (button == 3)
        ++(pressed ? s_rightDown : s_rightUp);
    else if (button == 2 || button >= 8)
        ++(pressed ? s_otherDown : s_otherUp);
}

bool knownState(CGEventSourceStateID id)
{
    return id == kCGEventSourceStatePrivate || id == kCGEventSourceStateCombinedSessionState ||
           id == kCGEventSourceStateHIDSystemState;
}

} // namespace

CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID)
{
    if (!knownState(stateID))
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(s_countingMutex);
        if (!s_counting) {
            platform::x11::addButtonListener(count);
            platform::x11::addConnectionClosingHook(forgetConnection);
            s_counting = true;
        }
    }
    return new CGEventSource(stateID);
}

CGEventSourceStateID CGEventSourceGetSourceStateID(CGEventSourceRef source)
{
    auto* s = platform::corefoundation::as<CGEventSource>(source, 310);
    return s ? s->stateID : kCGEventSourceStatePrivate;
}

uint32_t CGEventSourceCounterForEventType(CGEventSourceStateID, CGEventType type)
{
    switch (type) {
    case kCGEventLeftMouseDown:
        return s_leftDown;
    case kCGEventLeftMouseUp:
        return s_leftUp;
    case kCGEventRightMouseDown:
        return s_rightDown;
    case kCGEventRightMouseUp:
        return s_rightUp;
    case kCGEventOtherMouseDown:
        return s_otherDown;
    case kCGEventOtherMouseUp:
        return s_otherUp;
    default:
        return 0;
    }
}

CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID)
{
    unsigned int mask = 0;
    platform::x11::queryPointer(nullptr, nullptr, &mask);
    CGEventFlags flags = 0;
    if (mask & LockMask)
        flags |= kCGEventFlagMaskAlphaShift;
    if (mask & ShiftMask)
        flags |= kCGEventFlagMaskShift;
    if (mask & ControlMask)
        flags |= kCGEventFlagMaskControl;
    if (mask & Mod1Mask)
        flags |= kCGEventFlagMaskAlternate;
    if (mask & Mod4Mask)
        flags |= kCGEventFlagMaskCommand;
    return flags;
}

bool CGEventSourceButtonState(CGEventSourceStateID, CGMouseButton button)
{
    unsigned int mask = 0;
    platform::x11::queryPointer(nullptr, nullptr, &mask);
    switch (button) {
    case kCGMouseButtonLeft:
        return mask & Button1Mask;
    case kCGMouseButtonRight:
        return mask & Button3Mask;
    case kCGMouseButtonCenter:
        return mask & Button2Mask;
    default:
        return false;
    }
}
