// What the camera and microphone delegates share: they watch for the
// notifications of a disconnected device (theirs alone counts) and of any
// session's run-time error, write the error report and fail their input.
//
// Notifications come on the capture layer's notification thread.
// stopObserving() returns once no such call is running, so the owner may
// then let the watcher go.
#pragma once

#include "platform/foundation/NSObject.h"

class NSError;
class NSNotification;
class QTCaptureDeviceInput;

namespace ZELCapture {

class CaptureFailureWatcher : public NSObject {
public:
    // Registers for QTCaptureSessionRuntimeErrorNotification and
    // QTCaptureDeviceWasDisconnectedNotification from any object (once).
    void startObserving();
    void stopObserving();

    // Writes the error report for `error`.
    bool writeError(NSError* error);
    // A device went away: the error report and the failure when it is the
    // watched input's device, otherwise only the log line.
    void deviceDisconnected(NSNotification* notification);
    // The error report and the failure when the notification carries an error.
    void sessionError(NSNotification* notification);

protected:
    ~CaptureFailureWatcher() override;
    // The device input whose device counts (may be null), and the input's failure path.
    virtual QTCaptureDeviceInput* watchedDeviceInput() const = 0;
    virtual void failureOccured() = 0;

private:
    bool m_observing = false;
};

} // namespace ZELCapture
