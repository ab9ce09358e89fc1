#include "inputs/avmanager/AVHelper.h"

#include <memory>

#include "ZELCapture/AVManager.h"
#include "inputs/camera/RecorderErrorReport.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"

namespace ZELCapture {

const char* const kQTKitSessionRuntimeErrorNotification = "QTKitSessionRuntimeError";

namespace {

// One reference on `error` for as long as a posted call is kept, run or dropped.
std::shared_ptr<NSError> held(NSError* error)
{
    if (error)
        error->retain();
    return std::shared_ptr<NSError>(error, [](NSError* e) {
        if (e)
            e->release();
    });
}

} // namespace

AVHelper::~AVHelper() { stopObserving(); }

void AVHelper::clearParent()
{
    std::lock_guard<std::mutex> lock(m_parentMutex);
    m_parent = nullptr;
}

void AVHelper::observeSession(QTCaptureSession* session)
{
    if (m_observing)
        return;
    m_observing = true;
    NSNotificationCenter::defaultCenter()->addObserver(this, QTCaptureSessionRuntimeErrorNotification, session,
                                                       [this](NSNotification* n) { sessionError(n); });
}

void AVHelper::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void AVHelper::captureOutputDidOutputSampleBuffer(QTCaptureOutput*, QTSampleBuffer* sampleBuffer, QTCaptureConnection*)
{
    if (!sampleBuffer)
        return;
    QTFormatDescription* format = sampleBuffer->formatDescription();
    std::lock_guard<std::mutex> lock(m_parentMutex);
    if (!m_parent)
        return;
    if (format->mediaType() == QTMediaTypeSound) {
        AudioStreamBasicDescription description{};
        format->audioStreamBasicDescription(&description);
        if (description.mSampleRate > 0 && description.mChannelsPerFrame != 0 && description.mBytesPerFrame != 0)
            m_parent->setAudioASBD(description);
    } else if (format->mediaType() == QTMediaTypeVideo) {
        double width = 0, height = 0;
        if (format->videoCleanApertureDisplaySize(&width, &height))
            m_parent->setAspectRatio(int(width), int(height));
    }
}

void AVHelper::captureOutputDidFinishRecording(QTCaptureOutput*, std::string const&, NSError* error)
{
    std::lock_guard<std::mutex> lock(m_parentMutex);
    if (!m_parent)
        return;
    m_parent->postToHost([error = held(error)](AVManager& manager) { manager.qtkitFinished(error.get()); });
}

void AVHelper::sessionError(NSNotification* notification)
{
    NSDictionary* userInfo = notification->userInfo();
    NSLog("QTKitSessionError: %s\n", userInfo ? userInfo->description().c_str() : "(null)");
    NSError* error = userInfo ? userInfo->objectForKey<NSError>(QTCaptureSessionErrorKey) : nullptr;
    if (error && error->code() != kDeviceDisconnectedErrorCode) {
        std::lock_guard<std::mutex> lock(m_parentMutex);
        if (m_parent) {
            // The alert is the host's: it is shown on the host's thread.
            m_parent->postToHost([error = held(error)](AVManager& manager) {
                manager.showError(AVManager::sessionErrorFor(error->code(), error.get()));
            });
        }
    }
    NSDictionary* passedOn =
        error ? NSDictionary::dictionaryWithEntries({{QTCaptureSessionErrorKey, error}}) : nullptr;
    NSNotificationCenter::defaultCenter()->postNotificationName(kQTKitSessionRuntimeErrorNotification,
                                                                notification->object(), passedOn);
}

} // namespace ZELCapture
