// The Process Manager calls the framework makes: the front process (the owner
// of the window manager's active window, else of the input focus) and the
// mapping between process serial numbers and process ids. A serial number here
// is the process id in its low word. Any thread; these query the X server and
// throw SetupException when there is no display.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include "platform/carbon/CarbonEvents.h"

struct ProcessSerialNumber {
    uint32_t highLongOfPSN;
    uint32_t lowLongOfPSN;
};

enum : OSStatus {
    procNotFound = -600, // no such process, or no front window
};

// 0 and the front process, or procNotFound with {0, 0}.
OSStatus GetFrontProcess(ProcessSerialNumber* psn);
// 0 and the id, or procNotFound for a serial number of no process.
OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid);
// 0 and the serial number of a running process, or procNotFound.
OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn);
