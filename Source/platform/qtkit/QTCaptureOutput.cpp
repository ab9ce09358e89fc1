#include "platform/qtkit/QTCaptureOutput.h"

#include <algorithm>

#include "platform/qtkit/PixelBufferConversion.h"
#include "platform/qtkit/QTCaptureInput.h"
#include "platform/qtkit/QTCaptureSession.h"
#include "platform/qtkit/QTKitDefines.h"

std::vector<QTCaptureConnection*> QTCaptureOutput::connections() const
{
    QTCaptureSession* session;
    {
        std::lock_guard<std::mutex> lock(m_delegateMutex);
        session = m_session;
    }
    std::vector<QTCaptureConnection*> result;
    if (!session)
        return result;
    for (QTCaptureInput* input : session->inputs())
        for (QTCaptureConnection* connection : input->connections())
            if (connection->isEnabled() && acceptsMediaType(connection->mediaType()))
                result.push_back(connection);
    return result;
}

void QTCaptureOutput::setSession(QTCaptureSession* session)
{
    std::unique_lock<std::mutex> lock(m_delegateMutex);
    m_session = session;
    if (!session)
        waitForOtherCalls(lock);
}

void QTCaptureOutput::endDelegateCall()
{
    {
        std::lock_guard<std::mutex> lock(m_delegateMutex);
        m_running.erase(std::find(m_running.begin(), m_running.end(), std::this_thread::get_id()));
    }
    m_callEnded.notify_all();
}

void QTCaptureOutput::waitForOtherCalls(std::unique_lock<std::mutex>& lock)
{
    const std::thread::id self = std::this_thread::get_id();
    m_callEnded.wait(lock, [&] {
        return std::all_of(m_running.begin(), m_running.end(), [&](std::thread::id t) { return t == self; });
    });
}

namespace {

int64_t numberValue(CFDictionaryRef attributes, CFStringRef key, int64_t fallback)
{
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(attributes, key));
    int64_t value = 0;
    if (!number || CFGetTypeID(number) != CFNumberGetTypeID() || !CFNumberGetValue(number, kCFNumberSInt64Type, &value))
        return fallback;
    return value;
}

} // namespace

QTCaptureVideoPreviewOutput::~QTCaptureVideoPreviewOutput()
{
    if (m_attributes)
        CFRelease(m_attributes);
}

void QTCaptureVideoPreviewOutput::setPixelBufferAttributes(CFDictionaryRef attributes)
{
    std::lock_guard<std::mutex> lock(m_attributesMutex);
    if (attributes)
        CFRetain(attributes);
    if (m_attributes)
        CFRelease(m_attributes);
    m_attributes = attributes;
}

CFDictionaryRef QTCaptureVideoPreviewOutput::pixelBufferAttributes() const
{
    std::lock_guard<std::mutex> lock(m_attributesMutex);
    return m_attributes;
}

bool QTCaptureVideoPreviewOutput::acceptsMediaType(std::string const& mediaType) const
{
    return mediaType == QTMediaTypeVideo;
}

void QTCaptureVideoPreviewOutput::outputVideoFrame(CVPixelBufferRef frame, QTSampleBuffer* sampleBuffer,
                                                   QTCaptureConnection* connection)
{
    size_t width = CVPixelBufferGetWidth(frame);
    size_t height = CVPixelBufferGetHeight(frame);
    OSType format = CVPixelBufferGetPixelFormatType(frame);
    {
        std::lock_guard<std::mutex> lock(m_attributesMutex);
        if (m_attributes) {
            int64_t w = numberValue(m_attributes, kCVPixelBufferWidthKey, int64_t(width));
            int64_t h = numberValue(m_attributes, kCVPixelBufferHeightKey, int64_t(height));
            width = w > 0 ? size_t(w) : width;
            height = h > 0 ? size_t(h) : height;
            format = OSType(numberValue(m_attributes, kCVPixelBufferPixelFormatTypeKey, format));
        }
    }
    QTCaptureVideoPreviewOutputDelegate* delegate = nullptr;
    if (!beginDelegateCall(m_delegate, &delegate))
        return;
    CVPixelBufferRef delivered = frame;
    bool converted = false;
    if (width != CVPixelBufferGetWidth(frame) || height != CVPixelBufferGetHeight(frame)
        || format != CVPixelBufferGetPixelFormatType(frame)) {
        delivered = platform::qtkit::convertPixelBuffer(frame, width, height, format);
        converted = delivered != nullptr;
        if (!delivered)
            delivered = frame; // a format it cannot make: the device's own frame
    }
    try {
        delegate->captureOutputDidOutputVideoFrame(this, delivered, sampleBuffer, connection);
    } catch (...) {
        if (converted)
            CVPixelBufferRelease(delivered);
        endDelegateCall();
        throw;
    }
    if (converted)
        CVPixelBufferRelease(delivered);
    endDelegateCall();
}

bool QTCaptureMovieFileOutput::acceptsMediaType(std::string const& mediaType) const
{
    return mediaType == QTMediaTypeVideo || mediaType == QTMediaTypeSound;
}

void QTCaptureMovieFileOutput::outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection)
{
    QTCaptureFileOutputDelegate* delegate = nullptr;
    if (!beginDelegateCall(m_delegate, &delegate))
        return;
    try {
        delegate->captureOutputDidOutputSampleBuffer(this, sampleBuffer, connection);
    } catch (...) {
        endDelegateCall();
        throw;
    }
    endDelegateCall();
}
