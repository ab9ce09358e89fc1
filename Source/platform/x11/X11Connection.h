// The process's one X connection and the error record of the requests made on it.
// Platform-private: include only from Source/platform/ .cpp files (it pulls in Xlib).
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// The shared connection, opened on the first call (after XInitThreads()) to $DISPLAY.
// Any thread may call it; the connection lives until the process exits (or a
// test kit closes it with closeConnectionForTesting()).
// Throws SetupException when no display can be opened, and ZELException once
// the connection was lost: nothing of ours makes requests on a dead connection.
Display* display();

// True once the server went away (or the connection broke). It stays lost (until
// closeConnectionForTesting()):
// every later display() throws, the event thread has ended, and Xlib calls
// already under way return failures instead of waiting.
bool connectionLost();

// Throws ZELException ("the connection to the X display ... was lost") when
// connectionLost(). Callers check after a request that failed, so that a grab
// or cursor read on a dead connection fails instead of answering black or nothing.
void throwIfLost();

// True once display() has opened the connection (test kits check it before
// switching the process to a display of their own).
bool isConnected();

// The name of the display the connection was opened to ("" before it is open).
std::string displayName();

// Throws SetupException ("<name> extension is missing on display ...") unless the
// server offers the extension `name` (e.g. "MIT-SHM", "DAMAGE", "XInputExtension").
void requireExtension(const char* name);

// Registers `hook` to run when the connection is about to close, after the event
// thread has stopped (its callbacks are gone), with the closing display: a user
// that keeps what it made on the connection (server objects, selected events,
// listeners, what it read of the server) forgets it there, so that its next use
// starts afresh on the next connection. A hook must not call display(). Any
// thread may register; registering a hook twice keeps one.
void addConnectionClosingHook(void (*hook)(Display* closing));

// For test kits, with nothing capturing: stops the event thread, runs the closing
// hooks and closes the connection, so the next display() opens a new one to
// $DISPLAY as it is then. Does nothing while no connection is open.
void closeConnectionForTesting();

// One X protocol error as the error handler recorded it.
struct XErrorRecord {
    unsigned long serial = 0;
    int errorCode = 0;   // Success (0) when none
    int requestCode = 0; // major opcode of the failing request
    int minorCode = 0;
};

// The most recent error the handler recorded on the connection (errorCode 0 when none yet).
XErrorRecord lastError();

// Collects the errors of the requests made by this thread while it lives.
// It holds the display lock from construction to destruction, so keep it short;
// error() syncs with the server and answers the first error of those requests.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(ErrorTrap const&) = delete;
    ErrorTrap& operator=(ErrorTrap const&) = delete;

    // Waits for the server to process the requests made so far, then answers the
    // first error among them (errorCode 0 when none).
    XErrorRecord error();

private:
    Display* m_display;
    unsigned long m_firstSerial;
};

} // namespace platform::x11
