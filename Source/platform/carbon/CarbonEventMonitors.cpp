#include "platform/carbon/CarbonEventMonitors.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Events.h"
#include "platform/x11/X11Input.h"

#include <condition_variable>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <vector>

struct OpaqueEventTargetRef {};
struct OpaqueEventRef {
    uint32_t eventClass;
    uint32_t kind;
    EventMouseButton button;
};
struct OpaqueEventHandlerRef {
    EventHandlerUPP handler;
    void* userData;
    std::vector<EventTypeSpec> types;
};

namespace {

OpaqueEventTargetRef s_monitorTarget;
std::mutex s_mutex;
std::condition_variable s_done;
std::vector<OpaqueEventHandlerRef*> s_handlers;
OpaqueEventHandlerRef* s_inFlight = nullptr;
bool s_listening = false;

// X buttons 1 left, 2 middle, 3 right; 4 to 7 are wheel steps, not buttons.
EventMouseButton carbonButton(int xButton)
{
    switch (xButton) {
    case 1:
        return kEventMouseButtonPrimary;
    case 2:
        return kEventMouseButtonTertiary;
    case 3:
        return kEventMouseButtonSecondary;
    default:
        return xButton >= 8 ? EventMouseButton(xButton - 4) : 0;
    }
}

void onButton(int xButton, bool pressed)
{
    EventMouseButton button = carbonButton(xButton);
    if (button == 0)
        return;
    OpaqueEventRef event{kEventClassMouse, pressed ? uint32_t(kEventMouseDown) : uint32_t(kEventMouseUp), button};
    std::vector<OpaqueEventHandlerRef*> handlers;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        handlers = s_handlers;
    }
    for (auto* h : handlers) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            bool installed = false;
            for (auto* current : s_handlers)
                installed = installed || current == h;
            if (!installed)
                continue;
            bool wanted = false;
            for (auto const& t : h->types)
                wanted = wanted || (t.eventClass == event.eventClass && t.eventKind == event.kind);
            if (!wanted)
                continue;
            s_inFlight = h;
        }
        h->handler(nullptr, &event, h->userData);
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_inFlight = nullptr;
        }
        s_done.notify_all();
    }
}

// The button listener goes with the connection.
void forgetConnection(Display*)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_listening = false;
}

} // namespace

EventTargetRef GetEventMonitorTarget()
{
    return &s_monitorTarget;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, size_t typeCount,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef)
{
    if (target != &s_monitorTarget || !handler || typeCount == 0 || !types)
        return kEventMonitorParamErr;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_listening) {
            platform::x11::addButtonListener(onButton);
            platform::x11::addConnectionClosingHook(forgetConnection);
            s_listening = true;
        }
    }
    auto* ref = new OpaqueEventHandlerRef{handler, userData, std::vector<EventTypeSpec>(types, types + typeCount)};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_handlers.push_back(ref);
    }
    if (outRef)
        *outRef = ref;
    return 0;
}

OSStatus RemoveEventHandler(EventHandlerRef handlerRef)
{
    std::unique_lock<std::mutex> lock(s_mutex);
    auto it = std::find(s_handlers.begin(), s_handlers.end(), handlerRef);
    if (it == s_handlers.end())
        return kEventMonitorParamErr;
    s_handlers.erase(it);
    if (!platform::x11::onEventThread())
        s_done.wait(lock, [handlerRef] { return s_inFlight != handlerRef; });
    lock.unlock();
    // From inside its own call the handler is still running: its small record is
    // left allocated rather than freed under it.
    if (!platform::x11::onEventThread())
        delete handlerRef;
    return 0;
}

uint32_t GetEventClass(EventRef event)
{
    return event ? event->eventClass : 0;
}

uint32_t GetEventKind(EventRef event)
{
    return event ? event->kind : 0;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, size_t bufferSize, size_t* actualSize, void* outData)
{
    if (!event || name != kEventParamMouseButton || event->eventClass != kEventClassMouse)
        return eventParameterNotFoundErr;
    if (desiredType != typeMouseButton || bufferSize < sizeof(EventMouseButton) || !outData)
        return kEventMonitorParamErr;
    std::memcpy(outData, &event->button, sizeof(EventMouseButton));
    if (actualType)
        *actualType = typeMouseButton;
    if (actualSize)
        *actualSize = sizeof(EventMouseButton);
    return 0;
}
