#include "platform/qtkit/QTCaptureOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/foundation/NSError.h"
#include "platform/qtkit/MovieFileWriter.h"
#include "platform/qtkit/PixelBufferConversion.h"
#include "platform/qtkit/QTCaptureInput.h"
#include "platform/qtkit/QTCaptureSession.h"
#include "platform/qtkit/QTKitDefines.h"
#include "platform/qtkit/QTKitNotifications.h"
#include "platform/qtkit/SoundSamples.h"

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

CFDictionaryRef QTCreatePixelBufferSizeAttributes(int width, int height)
{
    CFNumberRef w = CFNumberCreate(nullptr, kCFNumberIntType, &width);
    CFNumberRef h = CFNumberCreate(nullptr, kCFNumberIntType, &height);
    const void* keys[] = {kCVPixelBufferWidthKey, kCVPixelBufferHeightKey};
    const void* values[] = {w, h};
    CFDictionaryRef attributes =
        CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFRelease(w);
    CFRelease(h);
    return attributes;
}

QTCompressionOptions* QTCompressionOptions::compressionOptionsWithIdentifier(std::string const& identifier)
{
    auto* options = new QTCompressionOptions();
    options->m_identifier = identifier;
    if (identifier == "QTCompressionOptionsSD480SizeH264Video") {
        options->m_mediaType = QTMediaTypeVideo;
        options->m_codecType = 0x61766331; // 'avc1'
        options->m_width = 640;
        options->m_height = 480;
    } else if (identifier == "QTCompressionOptionsVoiceQualityAACAudio") {
        options->m_mediaType = QTMediaTypeSound;
        options->m_channels = 1;
        options->m_bitRate = 32000;
    } else if (identifier == "QTCompressionOptionsHighQualityAACAudio") {
        options->m_mediaType = QTMediaTypeSound;
        options->m_bitRate = 128000;
    } else {
        options->release();
        return nullptr;
    }
    return static_cast<QTCompressionOptions*>(options->autorelease());
}

QTCaptureMovieFileOutput::QTCaptureMovieFileOutput() = default;

QTCaptureMovieFileOutput::~QTCaptureMovieFileOutput()
{
    // Nobody is left to tell: the movie is only completed.
    delete m_writer;
    for (auto& [connection, options] : m_options) {
        connection->release();
        options->release();
    }
}

void QTCaptureMovieFileOutput::setCompressionOptions(QTCompressionOptions* options, QTCaptureConnection* connection)
{
    if (!connection)
        return;
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    auto it = std::find_if(m_options.begin(), m_options.end(), [&](auto const& e) { return e.first == connection; });
    if (it != m_options.end()) {
        it->first->release();
        it->second->release();
        m_options.erase(it);
    }
    if (options) {
        connection->retain();
        options->retain();
        m_options.emplace_back(connection, options);
    }
}

QTCompressionOptions* QTCaptureMovieFileOutput::compressionOptionsForConnection(QTCaptureConnection* connection) const
{
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    for (auto const& [c, options] : m_options)
        if (c == connection)
            return options;
    return nullptr;
}

void QTCaptureMovieFileOutput::recordToOutputFile(std::string const& path)
{
    std::unique_lock<std::mutex> lock(m_recordingMutex);
    if (m_writer)
        finish(lock, nullptr);
    if (path.empty())
        return;
    std::string problem;
    std::unique_ptr<platform::qtkit::MovieFileWriter> writer = platform::qtkit::MovieFileWriter::create(path, &problem);
    if (!writer) {
        lock.unlock();
        tellFinished(path, NSError::errorWithDomain(QTKitErrorDomain, QTErrorInvalidInputsOrOutputs,
                                                    NSDictionary::dictionaryWithEntries(
                                                        {{NSLocalizedDescriptionKey,
                                                          NSString::stringWithUTF8String(problem)}})));
        return;
    }
    m_writer = writer.release();
    m_paused = false;
}

std::string QTCaptureMovieFileOutput::outputFile() const
{
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    return m_writer ? m_writer->path() : std::string();
}

void QTCaptureMovieFileOutput::pauseRecording()
{
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    m_paused = m_writer != nullptr;
}

void QTCaptureMovieFileOutput::resumeRecording()
{
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    m_paused = false;
}

bool QTCaptureMovieFileOutput::isRecordingPaused() const
{
    std::lock_guard<std::mutex> lock(m_recordingMutex);
    return m_paused;
}

void QTCaptureMovieFileOutput::sessionFailed(NSError* error)
{
    std::unique_lock<std::mutex> lock(m_recordingMutex);
    if (m_writer)
        finish(lock, error);
}

void QTCaptureMovieFileOutput::finish(std::unique_lock<std::mutex>& lock, NSError* error)
{
    std::unique_ptr<platform::qtkit::MovieFileWriter> writer(std::exchange(m_writer, nullptr));
    m_paused = false;
    std::string path = writer->path();
    std::string problem;
    if (!writer->finish(&problem) && !error)
        error = NSError::errorWithDomain(
            QTKitErrorDomain, QTErrorDiskFull,
            NSDictionary::dictionaryWithEntries({{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(problem)}}));
    if (error)
        error->retain();
    lock.unlock();
    tellFinished(path, error);
    if (error)
        error->release();
    lock.lock();
}

void QTCaptureMovieFileOutput::tellFinished(std::string const& path, NSError* error)
{
    retain();
    if (error)
        error->retain();
    platform::qtkit::postOnNotificationThread([this, path, error] {
        QTCaptureFileOutputDelegate* delegate = nullptr;
        if (beginDelegateCall(m_delegate, &delegate, false)) {
            try {
                delegate->captureOutputDidFinishRecording(this, path, error);
            } catch (...) {
                endDelegateCall();
                if (error)
                    error->release();
                release();
                throw;
            }
            endDelegateCall();
        }
        if (error)
            error->release();
        release();
    });
}

bool QTCaptureMovieFileOutput::acceptsMediaType(std::string const& mediaType) const
{
    return mediaType == QTMediaTypeVideo || mediaType == QTMediaTypeSound;
}

void QTCaptureMovieFileOutput::outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection)
{
    {
        std::unique_lock<std::mutex> lock(m_recordingMutex);
        if (m_writer && !m_paused) {
            QTCompressionOptions* options = nullptr;
            for (auto const& [c, o] : m_options)
                if (c == connection)
                    options = o;
            std::string problem;
            if (!m_writer->add(connection, options, sampleBuffer, &problem)) {
                std::fprintf(stderr, "QTCaptureMovieFileOutput: %s\n", problem.c_str());
                finish(lock, NSError::errorWithDomain(QTKitErrorDomain, QTErrorMaximumNumberOfSamplesForFileFormatReached,
                                                      NSDictionary::dictionaryWithEntries(
                                                          {{NSLocalizedDescriptionKey,
                                                            NSString::stringWithUTF8String(problem)}})));
            }
        }
    }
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

void QTCaptureAudioPreviewOutput::setVolume(float volume) { m_volume.store(std::clamp(volume, 0.0f, 1.0f)); }

bool QTCaptureAudioPreviewOutput::acceptsMediaType(std::string const& mediaType) const
{
    return mediaType == QTMediaTypeSound;
}

void QTCaptureAudioPreviewOutput::outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection)
{
    platform::qtkit::FloatSound sound;
    if (!connection || !platform::qtkit::floatSound(sampleBuffer, &sound) || sound.frames() == 0)
        return;
    // Full scale is 0 dB; silence is reported as the meters' floor.
    constexpr float kFloor = -160.0f;
    auto decibels = [&](double amplitude) {
        return amplitude > 0 ? std::max(kFloor, float(20.0 * std::log10(amplitude))) : kFloor;
    };
    std::vector<float> average(sound.channels), peak(sound.channels);
    for (uint32_t c = 0; c < sound.channels; ++c) {
        double sumOfSquares = 0, highest = 0;
        for (uint32_t f = 0; f < sound.frames(); ++f) {
            double v = sound.samples[size_t(f) * sound.channels + c];
            sumOfSquares += v * v;
            highest = std::max(highest, std::fabs(v));
        }
        average[c] = decibels(std::sqrt(sumOfSquares / sound.frames()));
        peak[c] = decibels(highest);
    }
    connection->setAudioLevels(std::move(average), std::move(peak));
}
