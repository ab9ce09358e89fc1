// The manager's delegate: the movie-file output's sample buffers (on the
// devices' threads) and the end of its recordings, and the session's
// run-time errors (both on the capture layer's notification thread). What
// must happen on the host's thread (the alert, the end of a recording) is
// posted there.
//
// Owned by its AVManager (m_parent, not retained), which clears the parent
// first when it goes; the helper never deletes its parent. Once
// clearParent() has returned no call of the helper uses the manager.
#pragma once

#include <mutex>

#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTCaptureOutput.h"

class NSNotification;
class QTCaptureSession;

namespace ZELCapture {

class AVManager;

// The notification the helper posts after a session's run-time error, with
// the session and, when there was one, {QTCaptureSessionErrorKey: error}.
extern const char* const kQTKitSessionRuntimeErrorNotification;

class AVHelper : public NSObject, public QTCaptureFileOutputDelegate {
public:
    // initWithParent:
    explicit AVHelper(AVManager* parent) : m_parent(parent) {}
    // Waits for a call that uses the parent to end.
    void clearParent();

    // Registers sessionError: for QTCaptureSessionRuntimeErrorNotification of `session`.
    void observeSession(QTCaptureSession* session);
    void stopObserving();

    // The stream format of sound and the display size of pictures go to the manager.
    void captureOutputDidOutputSampleBuffer(QTCaptureOutput* output, QTSampleBuffer* sampleBuffer,
                                            QTCaptureConnection* connection) override;
    void captureOutputDidFinishRecording(QTCaptureOutput* output, std::string const& path, NSError* error) override;
    void sessionError(NSNotification* notification);

protected:
    ~AVHelper() override;

private:
    std::mutex m_parentMutex; // held while the parent is used
    AVManager* m_parent;
    bool m_observing = false;
};

} // namespace ZELCapture
