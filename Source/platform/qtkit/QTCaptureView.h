// A view that shows a capture session's pictures. There is no window server
// to draw on here: the view keeps the frames it is given, so a host (or a
// test) can see how many arrived and how large the last one was.
//
// The host makes and owns the view (reference counted). setCaptureSession
// adds the view's own video preview output to the session (it is the
// session's last output from then on) and takes it out of the session it
// showed before; null detaches the view. Frames arrive on the camera's
// thread; every call is thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/foundation/NSObject.h"
#include "platform/qtkit/QTCaptureOutput.h"

class QTCaptureConnection;
class QTCaptureSession;

class QTCaptureView : public NSObject, private QTCaptureVideoPreviewOutputDelegate {
public:
    QTCaptureView();

    // Retained; null to show nothing.
    void setCaptureSession(QTCaptureSession* session);
    // Borrowed; null when none is shown.
    QTCaptureSession* captureSession() const;
    // The view's own output (borrowed; it lives as long as the view).
    QTCaptureVideoPreviewOutput* previewOutput() const { return m_output; }
    // The first video connection the view shows (borrowed), or null.
    QTCaptureConnection* videoPreviewConnection() const;

    // What the view was given to show.
    uint64_t framesShown() const { return m_frames.load(); }
    void lastFrameSize(size_t* width, size_t* height) const;

protected:
    ~QTCaptureView() override;

private:
    void captureOutputDidOutputVideoFrame(QTCaptureOutput* output, CVImageBufferRef videoFrame,
                                          QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override;

    QTCaptureVideoPreviewOutput* m_output; // owned
    mutable std::mutex m_mutex;            // the session and the last size
    QTCaptureSession* m_session = nullptr; // retained
    std::atomic<uint64_t> m_frames{0};
    size_t m_width = 0;
    size_t m_height = 0;
};
