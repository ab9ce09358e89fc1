#include "inputs/camera/QTCameraBuffer.h"

#include "platform/corevideo/CoreVideo.h"
#include "platform/qtkit/QTSampleBuffer.h"

namespace ZELCapture {

QTCameraBuffer::QTCameraBuffer(CVBufferRef frame, QTSampleBuffer* sampleBuffer, VideoInput* input,
                               VideoCaptureHandler* handler)
    : m_videoFrame(frame), m_hostTime(QTZeroTime), m_presentationTime(QTZeroTime), m_duration(QTZeroTime),
      m_input(input), m_handler(handler)
{
    if (m_videoFrame)
        CVBufferRetain(m_videoFrame);
    if (!sampleBuffer)
        return;
    uint64_t hostTime = 0;
    if (sampleBuffer->hostTime(&hostTime))
        m_hostTime = QTMakeTime(int64_t(hostTime), int32_t(CVGetHostClockFrequency()));
    m_presentationTime = sampleBuffer->presentationTime();
    m_duration = sampleBuffer->duration();
}

QTCameraBuffer::~QTCameraBuffer()
{
    if (m_videoFrame)
        CVBufferRelease(m_videoFrame);
}

} // namespace ZELCapture
