// Mouse-button presses and releases of every pointer of the display, as
// XInput2 raw events on the root window (they arrive whichever window has the
// pointer or a grab), and the pointer's current state.
// Platform-private: include only from Source/platform/ .cpp files.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::x11 {

// Called on the event thread for every raw button event; `button` is the X
// button number (1 left, 2 middle, 3 right, 4-7 wheel steps, ...).
using ButtonListener = std::function<void(int button, bool pressed)>;

// Starts listening on first use. Answers a token for removeButtonListener.
// Listeners stay until removed or until a test kit closes the connection.
// Throws SetupException when there is no display or no XInput 2 on it.
uint64_t addButtonListener(ButtonListener listener);
// Waits for a call in flight as removeEventCallback does; false on the event thread.
bool removeButtonListener(uint64_t token);

// The pointer's position on the root window and the X state mask (buttons
// Button1Mask.., modifiers ShiftMask, ControlMask, Mod1Mask ..) right now.
// Throws SetupException when there is no display.
void queryPointer(int* x, int* y, unsigned int* mask);

} // namespace platform::x11
