// A capture session: device inputs and outputs, and while it runs the media
// of every enabled input connection delivered to every output that takes
// that kind of media, on the devices' own threads.
//
// Thread-safe: the session is shared between inputs that start and stop it
// from different threads (the host's, a notification thread). stopRunning()
// returns once no device delivers any more; called on a device's thread
// (from a delegate call) it does not wait for that call. Inputs and outputs
// are added and removed outside delegate calls. The session holds one
// reference on each of its inputs and outputs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/foundation/NSObject.h"

class QTCaptureDevice;
class QTCaptureDeviceInput;
class QTCaptureInput;
class QTCaptureOutput;
class QTSampleBuffer;

class QTCaptureSession : public NSObject {
public:
    QTCaptureSession();
    static QTCaptureSession* session(); // autoreleased

    // A device input whose device is open and used by no other session; in a
    // running session its device starts at once. False with an error in
    // QTKitErrorDomain (autoreleased) otherwise.
    bool addInput(QTCaptureInput* input, NSError** error);
    // Stops the input's device first when running.
    void removeInput(QTCaptureInput* input);
    bool addOutput(QTCaptureOutput* output, NSError** error);
    // Returns once the output is no longer called.
    void removeOutput(QTCaptureOutput* output);
    // Borrowed.
    std::vector<QTCaptureInput*> inputs() const;
    std::vector<QTCaptureOutput*> outputs() const;

    void startRunning();
    void stopRunning();
    bool isRunning() const;

protected:
    ~QTCaptureSession() override;

private:
    class InputSink;
    friend class InputSink;
    struct Member {
        QTCaptureDeviceInput* input;
        std::unique_ptr<InputSink> sink;
        std::atomic<bool> streaming{false};
        bool removed = false; // under both locks
    };

    void startMember(Member& member);
    void stopMember(Member& member);
    // From a device's thread: hands the media to every output that takes it.
    void deliver(QTCaptureDeviceInput* input, std::string const& mediaType, CVPixelBufferRef frame,
                 QTSampleBuffer* sampleBuffer);
    void runtimeError(long code, std::string const& description);
    // From a device's thread: the outputs hear of it, then the disconnection
    // is posted, both on the notification thread.
    void deviceLost(QTCaptureDevice* device);
    // On the notification thread: QTCaptureOutput::sessionFailed of every output.
    void tellOutputsFailed(NSError* error);

    struct Token; // lets the notification thread reach the session while it lives

    mutable std::mutex m_mutex;    // guards the lists and the running flag
    std::mutex m_controlMutex;     // serialises starting and stopping the devices (never held while delivering)
    std::shared_ptr<Token> m_token;
    std::vector<std::shared_ptr<Member>> m_members; // the device inputs
    std::vector<QTCaptureInput*> m_otherInputs;
    std::vector<QTCaptureOutput*> m_outputs;
    bool m_running = false;
};
