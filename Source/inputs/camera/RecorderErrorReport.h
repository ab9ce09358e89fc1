// The error report "recorderError.txt" that the capture-device inputs (and
// the host's device manager) write when a device fails, so the host can
// tell the user why a recording ended: an XML property list in the user's
// own temporary folder with the keys "errorCode" (integer),
// "localizedError" and "localizedRecovery" (strings), in that order. The
// keys stop at the first text the error lacks.
//
// Any thread. Each report replaces the previous one atomically (a reader
// sees the old report or the new one), without following a link at the name.
#pragma once

#include <string>

class NSError;

namespace ZELCapture {

// The domain of the framework's own errors.
extern const char* const kZELCaptureErrorDomain;
// A capture device was turned off or disconnected while recording.
constexpr long kDeviceDisconnectedErrorCode = 1203;

// The report's path: NSTemporaryDirectory() and "recorderError.txt"; empty
// when the user has no temporary folder.
std::string recorderErrorReportPath();

// Writes the report for `error`; false when it could not be written (the
// callers go on: a failed report must not hide the failure itself).
bool writeRecorderErrorReport(NSError* error);

// The error for a device named `deviceName` that went away (autoreleased):
// code 1203 with the host's localized texts, formatted with the name.
NSError* deviceDisconnectedError(std::string const& deviceName);

} // namespace ZELCapture
