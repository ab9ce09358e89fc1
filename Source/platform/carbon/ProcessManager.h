// The Process Manager calls the framework makes: the front process (the owner
// of the window manager's active window, else of the input focus), the
// mapping between process serial numbers and process ids, and the processes of
// the session with their information. A serial number here is the process id
// in its low word. The session's processes are those connected to the display
// (the X-Resource extension's client list), so programs on another display are
// not among them. Any thread; the calls that query the X server throw
// SetupException when there is no display.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

#include "platform/carbon/CarbonEvents.h"

struct ProcessSerialNumber {
    uint32_t highLongOfPSN;
    uint32_t lowLongOfPSN;
};

enum : OSStatus {
    procNotFound = -600, // no such process, or no front window
};

enum : uint32_t {
    kNoProcess = 0,
    kSystemProcess = 1,
    kCurrentProcess = 2,
};

struct FSSpec; // platform/quicktime/Movies.h

// What GetProcessInformation fills. Set processInfoLength to
// sizeof(ProcessInfoRec); leave a pointer null to skip its part.
struct ProcessInfoRec {
    uint32_t processInfoLength;
    unsigned char* processName; // 32 bytes: the process name (/proc comm), length first, cut at 31
    ProcessSerialNumber processNumber;
    uint32_t processType;       // 'APPL'
    uint32_t processSignature;  // what the process registered for Apple Events, else '????'
    ProcessSerialNumber processLauncher; // the parent process
    FSSpec* processAppSpec;     // the application file: the path of the process's executable
};

// 0 and the front process, or procNotFound with {0, 0}.
OSStatus GetFrontProcess(ProcessSerialNumber* psn);
// 0 and the id, or procNotFound for a serial number of no process.
OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid);
// 0 and the serial number of a running process, or procNotFound.
OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn);
// Steps through the session's processes in ascending id order: from {0,
// kNoProcess} to the first, from a process to the next one after it. At the
// end procNotFound, with *psn set to {0, kNoProcess}.
OSStatus GetNextProcess(ProcessSerialNumber* psn);
// 0 and the information of a running process ({0, kCurrentProcess}: this
// one), procNotFound, or paramErr (-50) for a record of another length.
OSStatus GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);

namespace platform::carbon {
// The ids of the session's processes, ascending.
std::vector<pid_t> sessionProcesses();
} // namespace platform::carbon
