#include "platform/qtkit/QTCaptureView.h"

#include "platform/qtkit/QTCaptureSession.h"

QTCaptureView::QTCaptureView() : m_output(new QTCaptureVideoPreviewOutput) { m_output->setDelegate(this); }

QTCaptureView::~QTCaptureView()
{
    setCaptureSession(nullptr);
    m_output->setDelegate(nullptr);
    m_output->release();
}

void QTCaptureView::setCaptureSession(QTCaptureSession* session)
{
    QTCaptureSession* old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (session == m_session)
            return;
        old = m_session;
        m_session = session;
        if (session)
            session->retain();
    }
    if (old) {
        old->removeOutput(m_output);
        old->release();
    }
    if (session)
        session->addOutput(m_output, nullptr);
}

QTCaptureSession* QTCaptureView::captureSession() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

QTCaptureConnection* QTCaptureView::videoPreviewConnection() const
{
    std::vector<QTCaptureConnection*> connections = m_output->connections();
    return connections.empty() ? nullptr : connections.front();
}

void QTCaptureView::lastFrameSize(size_t* width, size_t* height) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *width = m_width;
    *height = m_height;
}

void QTCaptureView::captureOutputDidOutputVideoFrame(QTCaptureOutput*, CVImageBufferRef videoFrame, QTSampleBuffer*,
                                                     QTCaptureConnection*)
{
    if (!videoFrame)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_width = CVPixelBufferGetWidth(videoFrame);
        m_height = CVPixelBufferGetHeight(videoFrame);
    }
    m_frames.fetch_add(1);
}
