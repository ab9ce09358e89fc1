// A camera recorded through the capture-device layer: frames go to the
// input's VideoCaptureHandler (the camera movie's controller) at the
// recording's own frame rate, on the camera actor's thread, with display
// times on the time scale 30000. The device is named by its unique ID (or
// given), and joins a capture session that the microphone input may share.
// A device that goes away or a session run-time error writes the error
// report (RecorderErrorReport.h) and fails the input (state 4, observers
// told on the thread that noticed).
//
// Threads: the Recorder's thread calls the capture operations; frames come
// on the capture layer's thread (capturedFrame only hands them to the
// actor); notifications on the layer's notification thread. A device that
// cannot be opened or added to the session throws SetupException from
// prepareCapture. Reusable: a stopped input may be prepared again.
#pragma once

#include <memory>
#include <string>

#include "ZELCapture/PlatformTypes.h"
#include "ZELCapture/VideoInput.h"

class QTCaptureDevice;
class QTCaptureDeviceInput;
class QTCaptureSession;
class QTSampleBuffer;

namespace ZELCapture {

class QTCameraInput : public VideoInput {
public:
    // Finds the device by `uniqueID` at prepare. Retains `session`. Throws
    // ZELException for a null session or a frame rate not above 0.
    QTCameraInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel,
                  std::string uniqueID, QTCaptureSession* session);
    // The device is given (retained); its unique ID is taken from it.
    QTCameraInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel,
                  QTCaptureDevice* device, QTCaptureSession* session);
    // Stops the input if it still runs, then leaves the session.
    ~QTCameraInput() override;

    // A new session (autoreleased) for the camera and the microphone to share.
    static QTCaptureSession* createCaptureSession();
    // Borrowed.
    QTCaptureSession* captureSession() const;
    QTCaptureDeviceInput* deviceInput() const;
    bool isRecording() const { return state() == Running; }

    // Opens the device, joins the session and starts it; the state becomes
    // Prepared with the first frame.
    void prepareCapture() override;
    void startCapture() override;
    // Returns once the actor has paused.
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    int state() const override;
    std::string name() const override { return "QTCameraInput"; }
    bool hasTextData() override { return false; }

    // From the capture layer's thread, for every frame (virtual for inputs built on this one).
    virtual void capturedFrame(CVBufferRef frame, QTSampleBuffer* sampleBuffer);
    // The failure path: stops everything and fails the input (from the
    // notification thread, or any thread that is none of the input's own).
    void errorOccured();
    // The failure path from one of the input's own threads (the capture
    // layer's, the actor's): it never waits for the thread it runs on.
    void failOnOwnThread();

    // Where the optional log file goes ("/tmp/QTCameraInputLogging.txt"; the
    // setting "loggingEnabled"); tests point it elsewhere before constructing.
    static std::string s_loggingPath;

private:
    struct Impl;
    void construct();
    void fail(bool mayWait);
    void stopCalls();

    std::unique_ptr<Impl> m_impl;
};

} // namespace ZELCapture
