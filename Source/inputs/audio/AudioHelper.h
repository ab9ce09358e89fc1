// The microphone input's delegate: the movie-file output's sample buffers on
// the capture layer's threads, and the failure notifications
// (CaptureFailureWatcher).
//
// Owned by its QTAudioInput (m_parent, not retained), which detaches it
// from the output and stops its notifications before it goes.
#pragma once

#include "inputs/camera/CaptureFailureWatcher.h"
#include "platform/qtkit/QTCaptureOutput.h"

namespace ZELCapture {

class QTAudioInput;

class AudioHelper : public CaptureFailureWatcher, public QTCaptureFileOutputDelegate {
public:
    explicit AudioHelper(QTAudioInput* parent) : m_parent(parent) {}

    // A failure handing a buffer on is printed ("qtaudioinput exception: ...") and fails the input.
    void captureOutputDidOutputSampleBuffer(QTCaptureOutput* output, QTSampleBuffer* sampleBuffer,
                                            QTCaptureConnection* connection) override;

protected:
    QTCaptureDeviceInput* watchedDeviceInput() const override;
    void failureOccured() override;

private:
    QTAudioInput* m_parent;
};

} // namespace ZELCapture
