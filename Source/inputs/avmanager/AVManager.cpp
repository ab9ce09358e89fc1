#include "ZELCapture/AVManager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "inputs/avmanager/AVHelper.h"
#include "inputs/camera/DeviceSessionLink.h"
#include "inputs/camera/RecorderErrorReport.h"
#include "platform/appkit/AppKit.h"
#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/coreaudio/CoreAudio.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"

namespace ZELCapture {

struct AVManager::Shared {
    mutable std::mutex mutex;
    AudioStreamBasicDescription format{};
    int aspectWidth = 4;
    int aspectHeight = 3;
};

// The host's thread as the helper reaches it: calls posted to its event
// loop run only while the manager lives (it clears `manager` when it goes,
// on that same thread).
struct AVManager::HostThread {
    std::mutex mutex;
    AVManager* manager;
    EventLoopRef loop;

    static void post(std::shared_ptr<HostThread> const& host, std::function<void(AVManager&)> call)
    {
        platform::carbon::postToEventLoop(host->loop, [host, call = std::move(call)] {
            AutoreleaseScope pool;
            AVManager* manager;
            {
                std::lock_guard<std::mutex> lock(host->mutex);
                manager = host->manager;
            }
            // Not under the lock: the call may end in the host's callback,
            // which may destroy the manager.
            if (manager)
                call(*manager);
        });
    }
};

// What differs between selecting the camera and the microphone.
struct AVManager::DeviceKind {
    const char* openFailedLog;
    const char* addFailedLog;
    long openFailedCode;
    long addFailedCode;
    std::string AVManager::*storedId;
    QTCaptureDeviceInput* AVManager::*input;
    const char* disabledMediaType; // the other kind's connections of the device
    bool rejoinMuxedMicrophone;
};

namespace {

constexpr const char* kDefaultMessage = "An error occurred while recording.";
constexpr const char* kDefaultRecovery =
    "Make sure your recording device is connected and check the disk space remaining.";

std::string localized(std::string const& key, std::string const& table = "")
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", table);
}

NSError* makeError(long code, std::string const& message, std::string const& recovery)
{
    return NSError::errorWithDomain(
        kZELCaptureErrorDomain, code,
        NSDictionary::dictionaryWithEntries({{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(message)},
                                             {NSLocalizedRecoverySuggestionErrorKey,
                                              NSString::stringWithUTF8String(recovery)}}));
}

// The errors of a device that cannot be opened (101, 201) or added (102, 202).
NSError* deviceError(long code)
{
    switch (code) {
    case 101: return makeError(code, localized("Could not open video device", "AVManager"),
                               localized("Make sure the device is not in use", "AVManager"));
    case 102: return makeError(code, localized("Could not add video device to session", "AVManager"), "");
    case 201: return makeError(code, localized("Could not open audio device", "AVManager"),
                               localized("Make sure the device is not in use", "AVManager"));
    default: return makeError(code, localized("Could not add audio device to session", "AVManager"), "");
    }
}

// The device name QTKit quotes in its texts: what lies between the first two
// double quotes; empty when there is no such pair.
std::string quotedName(std::string const& text)
{
    size_t open = text.find('"');
    size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    return close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

} // namespace

AVManager::AVManager()
    : m_session(new QTCaptureSession), m_audioPreviewOutput(new QTCaptureAudioPreviewOutput),
      m_movieFileOutput(new QTCaptureMovieFileOutput), m_delegate(nullptr), m_shared(std::make_unique<Shared>()),
      m_hostThread(std::make_shared<HostThread>())
{
    AutoreleaseScope pool;
    m_hostThread->manager = this;
    m_hostThread->loop = GetCurrentEventLoop();
    m_audioPreviewOutput->setVolume(0);
    NSError* error = nullptr;
    if (!m_session->addOutput(m_audioPreviewOutput, &error)) {
        NSLog("Couldn't add audio preview\n");
        showError(error);
    }
    m_delegate = new AVHelper(this);
    m_movieFileOutput->setDelegate(m_delegate);
    m_delegate->observeSession(m_session);
}

AVManager::~AVManager()
{
    AutoreleaseScope pool;
    // The helper first: from here on nothing of the devices' or the
    // notification thread reaches this manager, nor does a posted call.
    m_delegate->clearParent();
    m_delegate->stopObserving();
    m_movieFileOutput->setDelegate(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_hostThread->mutex);
        m_hostThread->manager = nullptr;
    }
    m_session->stopRunning();
    m_delegate->release();
    m_delegate = nullptr;
    if (m_captureView) {
        // A view left showing this session would keep it alive.
        if (m_captureView->captureSession() == m_session)
            m_captureView->setCaptureSession(nullptr);
        m_captureView->release();
    }
    for (QTCaptureDeviceInput** input : {&m_videoInput, &m_audioInput})
        if (*input) {
            m_session->removeInput(*input);
            (*input)->device()->close();
            (*input)->release();
            *input = nullptr;
        }
    m_session->release();
    m_audioPreviewOutput->release();
    m_movieFileOutput->release();
}

const AVManager::DeviceKind AVManager::kVideoKind{"Couldn't open video device\n",
                                                  "Couldn't add video device to session\n",
                                                  101,
                                                  102,
                                                  &AVManager::m_videoDeviceId,
                                                  &AVManager::m_videoInput,
                                                  QTMediaTypeSound,
                                                  true};

const AVManager::DeviceKind AVManager::kAudioKind{"Couldn't open audio device\n",
                                                  "Couldn't add audioDevice to session\n",
                                                  201,
                                                  202,
                                                  &AVManager::m_audioDeviceId,
                                                  &AVManager::m_audioInput,
                                                  QTMediaTypeVideo,
                                                  false};

bool AVManager::setVideoDeviceId(std::string const& id) { return replaceInput(kVideoKind, id); }

bool AVManager::setAudioDeviceAndSourceId(std::string const& id, int) { return replaceInput(kAudioKind, id); }

bool AVManager::replaceInput(DeviceKind const& kind, std::string const& id)
{
    AutoreleaseScope pool;
    QTCaptureDeviceInput*& input = this->*kind.input;
    if (input) {
        m_session->removeInput(input);
        input->device()->close();
        input->release();
        input = nullptr;
    }
    if (id.empty()) {
        (this->*kind.storedId).clear();
        return true;
    }
    QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID(id);
    NSError* error = nullptr;
    if (!device || !device->open(&error)) {
        NSLog("%s", kind.openFailedLog);
        showError(error ? error : deviceError(kind.openFailedCode));
        return false;
    }
    input = new QTCaptureDeviceInput(device);
    error = nullptr;
    if (m_session->addInput(input, &error)) {
        this->*kind.storedId = device->uniqueID();
    } else {
        NSLog("%s", kind.addFailedLog);
        showError(error ? error : deviceError(kind.addFailedCode));
        device->close();
        input->release();
        input = nullptr;
    }
    if (kind.rejoinMuxedMicrophone && m_audioInput && m_audioInput->device()->hasMediaType(QTMediaTypeMuxed)) {
        m_session->removeInput(m_audioInput);
        m_session->addInput(m_audioInput, nullptr);
    }
    if (input)
        for (QTCaptureConnection* connection : input->connections())
            if (connection->mediaType() == kind.disabledMediaType)
                connection->setEnabled(false);
    return input != nullptr;
}

std::string AVManager::videoDeviceId() const { return m_videoInput ? m_videoInput->device()->uniqueID() : ""; }

std::string AVManager::audioDeviceId() const { return m_audioInput ? m_audioInput->device()->uniqueID() : ""; }

bool AVManager::startSession()
{
    AutoreleaseScope pool;
    NSLog("AV - StartSession\n");
    // Copies: selecting empties the stored ID of a device that cannot be had.
    std::string video = m_videoDeviceId, audio = m_audioDeviceId;
    setVideoDeviceId(video);
    setAudioDeviceAndSourceId(audio, 0);
    std::vector<QTCaptureOutput*> outputs = m_session->outputs();
    if (std::find(outputs.begin(), outputs.end(), m_movieFileOutput) == outputs.end())
        m_session->addOutput(m_movieFileOutput, nullptr);
    m_session->startRunning();
    return m_session->isRunning();
}

bool AVManager::stopSession()
{
    NSLog("AVManager StopSession\n");
    if (m_recording) {
        NSLog("AVManager StopRecording\n");
        m_recording = false;
        m_paused = false;
        m_movieFileOutput->recordToOutputFile("");
    }
    setVideoDeviceId("");
    setAudioDeviceAndSourceId("", 0);
    m_session->stopRunning();
    return true;
}

bool AVManager::isSessionRunning() const { return m_session->isRunning(); }

void AVManager::addCaptureView(QTCaptureView* view)
{
    if (!view)
        return;
    // A view replaced by another one stops showing this session.
    if (m_captureView && m_captureView != view && m_captureView->captureSession() == m_session)
        m_captureView->setCaptureSession(nullptr);
    NSObjectAssign(m_captureView, view);
    size_t before = m_session->outputs().size();
    m_session->stopRunning();
    view->setCaptureSession(m_session);
    std::vector<QTCaptureOutput*> outputs = m_session->outputs();
    if (outputs.size() > before) {
        if (auto* preview = dynamic_cast<QTCaptureVideoPreviewOutput*>(outputs[before])) {
            std::vector<QTCaptureConnection*> connections = preview->connections();
            if (!connections.empty() && connections.front()->mediaType() == QTMediaTypeVideo) {
                CFDictionaryRef attributes = QTCreatePixelBufferSizeAttributes(640, 480);
                preview->setPixelBufferAttributes(attributes);
                CFRelease(attributes);
            }
        }
    }
    m_session->startRunning();
}

void AVManager::removeCaptureView()
{
    if (!m_captureView)
        return;
    m_session->stopRunning();
    // The view takes its own preview output out of the session.
    m_captureView->setCaptureSession(nullptr);
    m_session->startRunning();
}

void AVManager::prepareRecording()
{
    AutoreleaseScope pool;
    NSLog("AV - PrepareRecording\n");
    if (!m_session->isRunning())
        startSession();
    for (QTCaptureConnection* connection : m_movieFileOutput->connections()) {
        QTCompressionOptions* options = nullptr;
        if (connection->mediaType() == QTMediaTypeVideo)
            options = QTCompressionOptions::compressionOptionsWithIdentifier("QTCompressionOptionsSD480SizeH264Video");
        else if (connection->mediaType() == QTMediaTypeSound)
            options = QTCompressionOptions::compressionOptionsWithIdentifier("QTCompressionOptionsVoiceQualityAACAudio");
        m_movieFileOutput->setCompressionOptions(options, connection);
    }
}

void AVManager::startRecording()
{
    NSLog("AV StartRecording (Video:%d - Audio:%d)\n", hasVideo() ? 1 : 0, hasAudio() ? 1 : 0);
    NSLog("Record to %s\n", m_fileName.c_str());
    if (!m_fileName.empty())
        m_movieFileOutput->recordToOutputFile(m_fileName);
    m_recording = true;
    m_paused = false;
    m_done = false;
}

void AVManager::pauseRecording()
{
    if (!hasVideo() || !hasAudio())
        return;
    NSLog("AVManager pauseRecording\n");
    m_movieFileOutput->pauseRecording();
    m_recording = false;
    m_paused = true;
}

void AVManager::unpauseRecording()
{
    if (!hasVideo() || !hasAudio())
        return;
    NSLog("AVManager unpauseRecording\n");
    m_movieFileOutput->resumeRecording();
    m_recording = true;
    m_paused = false;
}

void AVManager::stopRecording()
{
    NSLog("AVManager StopRecording\n");
    m_recording = false;
    m_paused = false;
    m_movieFileOutput->recordToOutputFile("");
}

void AVManager::abortRecording()
{
    NSLog("AVManager AbortRecording\n");
    m_recording = false;
    m_paused = false;
    m_movieFileOutput->recordToOutputFile("");
}

void AVManager::setAudioASBD(AudioStreamBasicDescription const& format)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->format = format;
}

AudioStreamBasicDescription AVManager::audioASBD() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->format;
}

void AVManager::setAspectRatio(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->aspectWidth = width;
    m_shared->aspectHeight = height;
}

void AVManager::aspectRatio(int* width, int* height) const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (width)
        *width = m_shared->aspectWidth;
    if (height)
        *height = m_shared->aspectHeight;
}

float AVManager::audioPeak() const
{
    float loudest = -1000000.0f;
    for (QTCaptureConnection* connection : m_audioPreviewOutput->connections())
        if (connection->mediaType() == QTMediaTypeSound)
            for (float level : connection->audioAveragePowerLevels())
                if (!std::isnan(level))
                    loudest = std::max(loudest, level);
    return float(20.0 * std::pow(10.0, double(loudest) * 0.05));
}

void AVManager::postToHost(std::function<void(AVManager&)> call) const { HostThread::post(m_hostThread, std::move(call)); }

QTCaptureDevice* AVManager::microphoneDevice() const { return m_audioInput ? m_audioInput->device() : nullptr; }

namespace {

// The Core Audio device of a capture device, or kAudioDeviceUnknown.
AudioDeviceID coreAudioDevice(QTCaptureDevice* device)
{
    if (!device)
        return kAudioDeviceUnknown;
    CFStringRef uid = CFStringCreateWithCString(nullptr, device->uniqueID().c_str(), kCFStringEncodingUTF8);
    AudioDeviceID found = kAudioDeviceUnknown;
    AudioValueTranslation translation{&uid, sizeof uid, &found, sizeof found};
    uint32_t size = sizeof translation;
    OSStatus err = AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &translation);
    CFRelease(uid);
    return err == kAudioHardwareNoError ? found : kAudioDeviceUnknown;
}

bool preferredStereoChannels(AudioDeviceID device, uint32_t channels[2])
{
    uint32_t size = 2 * sizeof(uint32_t);
    return AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyPreferredChannelsForStereo, &size, channels)
        == kAudioHardwareNoError;
}

bool inputVolume(AudioDeviceID device, uint32_t channel, float* volume)
{
    uint32_t size = sizeof *volume;
    return AudioDeviceGetProperty(device, channel, true, kAudioDevicePropertyVolumeScalar, &size, volume)
        == kAudioHardwareNoError;
}

} // namespace

void AVManager::setMasterVolume(float percent)
{
    float scalar = std::clamp(std::isnan(percent) ? 0.0f : percent, 0.0f, 100.0f) / 100.0f;
    AudioDeviceID device = coreAudioDevice(microphoneDevice());
    if (device == kAudioDeviceUnknown) {
        NSLog("audio-volume error get device");
        return;
    }
    uint32_t size = 0;
    Boolean writable = false;
    if (AudioDeviceGetPropertyInfo(device, 0, true, kAudioDevicePropertyVolumeScalar, &size, &writable)
            == kAudioHardwareNoError
        && writable) {
        AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyVolumeScalar, sizeof scalar, &scalar);
        return;
    }
    uint32_t channels[2];
    if (!preferredStereoChannels(device, channels)) {
        NSLog("error getting channel-numbers");
        return;
    }
    for (uint32_t channel : channels)
        if (AudioDeviceSetProperty(device, nullptr, channel, true, kAudioDevicePropertyVolumeScalar, sizeof scalar,
                                   &scalar)
            != kAudioHardwareNoError)
            NSLog("error setting volume of channel %u", channel);
}

float AVManager::audioMasterVolume() const
{
    AudioDeviceID device = coreAudioDevice(microphoneDevice());
    if (device == kAudioDeviceUnknown) {
        NSLog("audio-volume error get device");
        return 0;
    }
    float volume = 0;
    if (inputVolume(device, 0, &volume))
        return volume;
    uint32_t channels[2];
    if (!preferredStereoChannels(device, channels)) {
        NSLog("error getting channel-numbers");
        return 0;
    }
    // A channel that cannot be read counts as silent.
    float sum = 0;
    for (uint32_t channel : channels) {
        float value = 0;
        if (inputVolume(device, channel, &value))
            sum += value;
        else
            NSLog("error getting volume of channel %u", channel);
    }
    return sum * 0.5f;
}

void AVManager::qtkitFinished(NSError* error)
{
    AutoreleaseScope pool;
    NSLog("AVManager::qtkitFinished with error = %s", error ? error->description().c_str() : "(null)");
    // A pause ends no movie, so an end without an error while paused is not
    // the recording's; an error is, and it must reach the host, paused or not.
    if (m_paused && !error)
        return;
    m_session->stopRunning();
    std::string text;
    if (error) {
        writeRecorderErrorReport(error);
        text = error->description();
    }
    m_recording = false;
    m_done = true;
    // Last: the host may destroy the manager from its callback.
    if (AVManagerCallbackHandler* parent = m_callbackParent)
        parent->avManagerFinished(text);
}

NSError* AVManager::sessionErrorFor(long code, NSError* given)
{
    std::optional<std::string> description = given ? given->localizedDescription() : std::nullopt;
    std::optional<std::string> recovery = given ? given->localizedRecoverySuggestion() : std::nullopt;
    auto fallback = [&](long c) { return makeError(c, localized(kDefaultMessage), localized(kDefaultRecovery)); };
    switch (code) {
    case kDeviceDisconnectedErrorCode: {
        if (!description)
            return fallback(code);
        std::string name = quotedName(*description);
        if (name.empty())
            name = localized("recording device");
        return makeError(code, localized("Recording stopped"),
                         NSStringWithFormat(localized("The %@ could not be recognized. Try turning on or "
                                                      "reconnecting the device."),
                                            {name}));
    }
    case 1205:
        return description ? makeError(code, localized("Maximum recording duration"), localized("Start a new recording."))
                           : fallback(code);
    case 1206:
        return description
            ? makeError(code, localized("Maximum recording file size"), localized("Start a new recording."))
            : fallback(code);
    case 1207: return nullptr;
    case 1208: return fallback(code);
    default:
        return makeError(code, description ? *description : localized(kDefaultMessage),
                         recovery ? *recovery : localized(kDefaultRecovery));
    }
}

void AVManager::showError(NSError* error)
{
    if (!error)
        return;
    std::optional<std::string> description = error->localizedDescription();
    std::optional<std::string> recovery = error->localizedRecoverySuggestion();
    NSLog("AVManager Error: %s\n Code: %ld\n", description ? description->c_str() : "(null)", error->code());
    NSLog("Recovery Suggestion: %s\n Recovery Options: %s\n", recovery ? recovery->c_str() : "(null)", "(null)");
    NSAlert* alert = recovery
        ? NSAlert::alertWithMessageText(description.value_or(""), localized("Close"), "", "", *recovery)
        : NSAlert::alertWithMessageText(localized("Error Occured", "Recorder"), localized("Close"), "", "",
                                        description.value_or(""));
    alert->runModal();
}

} // namespace ZELCapture
