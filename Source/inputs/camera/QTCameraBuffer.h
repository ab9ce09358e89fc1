// One camera frame on its way from the capture layer's thread to the
// camera actor: the frame (one reference held for the payload's life), its
// times, and the input and handler it belongs to (not held: they outlive
// the recording).
#pragma once

#include "ZELCapture/PlatformTypes.h"
#include "platform/qtkit/QTTime.h"

class QTSampleBuffer;

namespace ZELCapture {

class VideoInput;
class VideoCaptureHandler;

class QTCameraBuffer {
public:
    // Retains `frame`; reads the times from `sampleBuffer` (which may be null).
    QTCameraBuffer(CVBufferRef frame, QTSampleBuffer* sampleBuffer, VideoInput* input, VideoCaptureHandler* handler);
    ~QTCameraBuffer();
    QTCameraBuffer(QTCameraBuffer const&) = delete;
    QTCameraBuffer& operator=(QTCameraBuffer const&) = delete;

    CVBufferRef videoFrame() const { return m_videoFrame; }
    // On the host clock's scale (CVGetHostClockFrequency()); zero without the attribute.
    QTTime hostTime() const { return m_hostTime; }
    QTTime presentationTime() const { return m_presentationTime; }
    QTTime duration() const { return m_duration; }
    VideoInput* input() const { return m_input; }
    VideoCaptureHandler* handler() const { return m_handler; }

private:
    CVBufferRef m_videoFrame;
    QTTime m_hostTime;
    QTTime m_presentationTime;
    QTTime m_duration;
    VideoInput* m_input;
    VideoCaptureHandler* m_handler;
};

} // namespace ZELCapture
