// The camera input's delegate: the preview output's frames on the capture
// layer's threads, and the failure notifications (CaptureFailureWatcher).
//
// Owned by its QTCameraInput (m_parent, not retained), which detaches it
// from the output and stops its notifications before it goes.
#pragma once

#include "inputs/camera/CaptureFailureWatcher.h"
#include "platform/qtkit/QTCaptureOutput.h"

namespace ZELCapture {

class QTCameraInput;

class CaptureHelper : public CaptureFailureWatcher, public QTCaptureVideoPreviewOutputDelegate {
public:
    explicit CaptureHelper(QTCameraInput* parent) : m_parent(parent) {}

    // A null frame is logged and dropped; a failure handing a frame on fails the input.
    void captureOutputDidOutputVideoFrame(QTCaptureOutput* output, CVImageBufferRef videoFrame,
                                          QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override;

protected:
    QTCaptureDeviceInput* watchedDeviceInput() const override;
    void failureOccured() override;

private:
    QTCameraInput* m_parent;
};

} // namespace ZELCapture
