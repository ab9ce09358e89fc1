// Event sources: how many mouse-button events of each type the display has
// seen, and the modifier keys and buttons held now. Counting starts when the
// first source is made (X keeps no history); a source is a Core Foundation
// object (CFRelease). Any thread.
#pragma once

#include <cstdint>

#include "platform/coregraphics/CGDisplay.h"
#include "platform/corefoundation/CoreFoundation.h"

typedef struct CGEventSource* CGEventSourceRef;
typedef int32_t CGEventSourceStateID;
typedef uint32_t CGEventType;
typedef uint64_t CGEventFlags;
typedef uint32_t CGMouseButton;

enum : CGEventSourceStateID {
    kCGEventSourceStatePrivate = -1,
    kCGEventSourceStateCombinedSessionState = 0,
    kCGEventSourceStateHIDSystemState = 1,
};

enum : CGEventType {
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
};

enum : CGEventFlags {
    kCGEventFlagMaskAlphaShift = 0x10000,
    kCGEventFlagMaskShift = 0x20000,
    kCGEventFlagMaskControl = 0x40000,
    kCGEventFlagMaskAlternate = 0x80000, // option: the X Mod1 (Alt) modifier
    kCGEventFlagMaskCommand = 0x100000,  // the X Mod4 (Super) modifier
};

enum : CGMouseButton {
    kCGMouseButtonLeft = 0,
    kCGMouseButtonRight = 1,
    kCGMouseButtonCenter = 2,
};

// Null for an unknown state identifier. Throws SetupException when there is no
// display or no XInput 2 on it.
CGEventSourceRef CGEventSourceCreate(CGEventSourceStateID stateID);
CGEventSourceStateID CGEventSourceGetSourceStateID(CGEventSourceRef source);
// Events of the type seen since counting started (wraps at 2^32); 0 for types
// not counted. Wheel steps (X buttons 4-7) count as no button.
uint32_t CGEventSourceCounterForEventType(CGEventSourceStateID stateID, CGEventType type);
// The modifier keys held now.
CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID stateID);
// Whether the button is held now.
bool CGEventSourceButtonState(CGEventSourceStateID stateID, CGMouseButton button);
