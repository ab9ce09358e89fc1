// A microphone recorded through the capture-device layer: its sound goes to
// the input's AudioCaptureHandler (the camera movie's controller) in
// arrival order on the sound actor's thread, with gaps in the device's
// presentation times filled with silence. The device is named by its unique
// ID and joins a capture session that the camera input may share. A device
// that goes away or a session run-time error writes the error report
// (RecorderErrorReport.h) and fails the input (state 4, observers told on
// the thread that noticed).
//
// Threads: the Recorder's thread calls the capture operations; sound comes
// on the capture layer's thread (capturedBuffer only hands it to the actor);
// notifications on the layer's notification thread. A device that cannot be
// opened or added to the session throws SetupException from prepareCapture.
// Reusable: a stopped input may be prepared again.
#pragma once

#include <memory>
#include <string>

#include "ZELCapture/AudioInput.h"

class QTCaptureDeviceInput;
class QTCaptureSession;
class QTSampleBuffer;

namespace ZELCapture {

class QTAudioInput : public AudioInput {
public:
    // Format code 'lpcm'. Retains `session`; a null one throws ZELException.
    QTAudioInput(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample, std::string uniqueID,
                 QTCaptureSession* session);
    // Stops the input if it still runs, then leaves the session.
    ~QTAudioInput() override;

    // A new session owned by the caller (who releases it).
    static QTCaptureSession* createCaptureSession();
    // Borrowed.
    QTCaptureSession* captureSession() const;
    QTCaptureDeviceInput* deviceInput() const;
    bool isRecording() const { return state() == Running; }

    // Opens the device, joins the session and starts it; the state becomes
    // Prepared with the first block of sound.
    void prepareCapture() override;
    void startCapture() override;
    // Returns once the actor has paused; what comes while paused is dropped.
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    int state() const override;
    std::string name() const override { return "QTAudioInput"; }
    // The unique ID of the opened device; empty without a device input.
    std::string getUid() const override;
    virtual bool hasTextData() { return false; }

    // From the capture layer's thread, for every sample buffer (pictures of
    // a shared session's camera are ignored; virtual for inputs built on this one).
    virtual void capturedBuffer(QTSampleBuffer* sampleBuffer);
    // The failure path (from the notification thread, or any thread that is
    // none of the input's own).
    void errorOccured();
    // The failure path from one of the input's own threads: it never waits
    // for the thread it runs on.
    void failOnOwnThread();

private:
    struct Impl;
    void fail(bool mayWait);
    void stopCalls();

    std::unique_ptr<Impl> m_impl;
};

} // namespace ZELCapture
