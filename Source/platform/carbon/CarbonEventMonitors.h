// Carbon event handlers on the event monitor target: mouse-button events of
// every application (kEventClassMouse, kEventMouseDown / kEventMouseUp), from
// the display's XInput2 raw button events. Handlers run on the X event thread
// (platform/x11), one at a time; the event and its parameters live for the call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/carbon/CarbonEvents.h"

typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventRef* EventRef;
typedef uint32_t EventParamName;
typedef uint32_t EventParamType;
typedef uint16_t EventMouseButton;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef handlerCallRef, EventRef event, void* userData);
typedef EventHandlerProcPtr EventHandlerUPP;
#define NewEventHandlerUPP(proc) (proc)

struct EventTypeSpec {
    uint32_t eventClass;
    uint32_t eventKind;
};

enum : uint32_t {
    kEventClassMouse = 0x6d6f7573, // 'mous'
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventParamMouseButton = 0x6d62746e, // 'mbtn'
    typeMouseButton = 0x6d62746e,        // 'mbtn'
};

enum : EventMouseButton {
    kEventMouseButtonPrimary = 1,
    kEventMouseButtonSecondary = 2,
    kEventMouseButtonTertiary = 3,
};

enum : OSStatus {
    eventNotHandledErr = -9874,
    eventParameterNotFoundErr = -9870,
    errAbortedByUser = -128,
    kEventMonitorParamErr = -50, // a bad argument (paramErr)
};

// The target that sees the mouse events of every application.
EventTargetRef GetEventMonitorTarget();
// Installs `handler` for the listed kinds of kEventClassMouse on the monitor
// target. 0 on success; kEventMonitorParamErr for another target, no handler or
// no type. Throws SetupException when there is no display or no XInput 2.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, size_t typeCount,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef);
// Removes the handler; returns once a call of it in flight has returned (except
// from inside a handler). 0, or kEventMonitorParamErr for an unknown handler.
OSStatus RemoveEventHandler(EventHandlerRef handlerRef);
// The mouse button (kEventParamMouseButton / typeMouseButton, 2 bytes) of a
// mouse event: primary 1 (left), secondary 2 (right), tertiary 3 (middle), 4..
uint32_t GetEventClass(EventRef event);
uint32_t GetEventKind(EventRef event);
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, size_t bufferSize, size_t* actualSize, void* outData);
