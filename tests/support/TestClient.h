// The X connection of the test-side clients (input, drawing): separate from the
// framework's shared connection, as another program's would be.
#pragma once

#include <X11/Xlib.h>

namespace zeltest {

// Opened to $DISPLAY on first use; throws std::runtime_error when that fails and
// std::logic_error when $DISPLAY has changed since (a private display started
// after the first drawing or input call).
Display* testClientDisplay();

// True once testClientDisplay() has opened its connection.
bool testClientIsOpen();

} // namespace zeltest
