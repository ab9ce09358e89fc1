#include "inputs/audio/QTAudioInput.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>

#include "ZELCapture/ZELException.h"
#include "inputs/audio/AudioHelper.h"
#include "inputs/audio/QTAudioActor.h"
#include "inputs/audio/QTAudioBuffer.h"
#include "inputs/camera/DeviceSessionLink.h"
#include "inputs/camera/RecorderErrorReport.h"
#include "platform/actorlib/ActorLib.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"

namespace ZELCapture {

namespace {
constexpr unsigned int kLinearPCM = 0x6C70636D; // 'lpcm'
} // namespace

struct QTAudioInput::Impl {
    explicit Impl(QTCaptureSession* session) : link("audio", session) {}

    DeviceSessionLink link;                        // the session (retained), device and device input
    QTCaptureMovieFileOutput* output = nullptr;    // owned; used only for its delegate
    std::string uniqueID;
    AudioHelper* helper = nullptr;                 // owned
    CaptureInputState input; // state, live flag, stop lock, pause receiver
    std::unique_ptr<QTAudioActor> actor = std::make_unique<QTAudioActor>();
};

QTAudioInput::QTAudioInput(unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                           std::string uniqueID, QTCaptureSession* session)
    : AudioInput(channels, sampleRate, bitsPerSample, kLinearPCM), m_impl(std::make_unique<Impl>(session))
{
    m_impl->uniqueID = std::move(uniqueID);
}

QTAudioInput::~QTAudioInput()
{
    Impl& d = *m_impl;
    {
        std::lock_guard<std::mutex> lock(d.input.stopMutex);
        if (d.input.live)
            stopCalls();
    }
    if (d.output)
        d.output->setDelegate(nullptr); // waits for a delegate call running now
    if (d.helper)
        d.helper->stopObserving();
    d.link.leave(d.output);
    if (d.output)
        d.output->release();
    d.actor.reset();
    if (d.helper)
        d.helper->release();
}

QTCaptureSession* QTAudioInput::createCaptureSession() { return new QTCaptureSession; }

QTCaptureSession* QTAudioInput::captureSession() const { return m_impl->link.session(); }

QTCaptureDeviceInput* QTAudioInput::deviceInput() const { return m_impl->link.deviceInput(); }

int QTAudioInput::state() const { return m_impl->input.state.load(); }

std::string QTAudioInput::getUid() const
{
    QTCaptureDeviceInput* input = m_impl->link.deviceInput();
    return input ? input->device()->uniqueID() : "";
}

void QTAudioInput::prepareCapture()
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> lock(d.input.stopMutex);
    if (d.input.live)
        return; // prepared already
    std::printf("audio ID: %s\n", d.uniqueID.c_str());
    std::fflush(stdout);
    d.link.open(d.uniqueID);
    d.link.join();
    d.link.disableConnections(QTMediaTypeVideo);
    if (!d.helper)
        d.helper = new AudioHelper(this);
    if (!d.output) {
        d.output = new QTCaptureMovieFileOutput;
        d.output->setDelegate(d.helper);
    }
    d.helper->startObserving();
    d.link.addOutput(d.output);
    d.link.session()->startRunning();

    d.actor->reset(); // a new recording starts from a new actor's state
    d.actor->addListener(QTAudioActor::kPaused, &d.input.receiver, CaptureInputState::kPauseAnswer);
    d.actor->setFailureObserver([this](std::string const&) { failOnOwnThread(); });
    d.input.state = Stopped;
    d.actor->start();
    d.input.live = true;
}

void QTAudioInput::capturedBuffer(QTSampleBuffer* sampleBuffer)
{
    // The shared session also delivers the camera's pictures.
    if (sampleBuffer->formatDescription()->mediaType() == QTMediaTypeVideo)
        return;
    Impl& d = *m_impl;
    d.input.dataArrived();
    ActorLib::TypedMessage<QTAudioBuffer> message(
        QTAudioActor::kBuffer,
        ActorLib::unique_ptr<QTAudioBuffer>(new QTAudioBuffer(sampleBuffer, this, m_captureHandler)));
    d.actor->receive(&message);
}

void QTAudioInput::startCapture()
{
    Impl& d = *m_impl;
    if (!d.input.running())
        return;
    sendControl(d.actor.get(), QTAudioActor::kStart);
    d.input.state = Running;
}

void QTAudioInput::pauseCapture()
{
    m_impl->input.pause(m_impl->actor.get());
}

void QTAudioInput::unpauseCapture()
{
    m_impl->input.resume(m_impl->actor.get());
}

void QTAudioInput::stopCapture()
{
    m_impl->input.stop("QTAudio", [&] { stopCalls(); });
}

void QTAudioInput::stopCalls()
{
    Impl& d = *m_impl;
    d.input.live = false;
    QTCaptureSession* session = d.link.session();
    if (session->isRunning())
        session->stopRunning(); // shared with the camera: stops it for both
    sendControl(d.actor.get(), ActorLib::kQuit); // the actor writes what is queued, then ends
    if (d.actor->isActorThread())
        d.actor->abandon(); // failing on the actor's own thread: it ends by itself, writing nothing more
    else
        d.actor->join();
}

void QTAudioInput::errorOccured() { fail(true); }

void QTAudioInput::failOnOwnThread() { fail(false); }

void QTAudioInput::fail(bool mayWait)
{
    NSLog("QTAudioInput::errorOccured()\n");
    if (!m_impl->input.fail(mayWait, [this] { stopCalls(); })) {
        NSLog("Already stopped\n");
        return;
    }
    notify();
}

// AudioHelper

void AudioHelper::captureOutputDidOutputSampleBuffer(QTCaptureOutput*, QTSampleBuffer* sampleBuffer,
                                                     QTCaptureConnection*)
{
    // Nothing may leave the capture layer's thread: a failure here fails the input.
    try {
        m_parent->capturedBuffer(sampleBuffer);
    } catch (std::exception const& e) {
        std::printf("qtaudioinput exception: %s\n", e.what());
        std::fflush(stdout);
        m_parent->failOnOwnThread();
    } catch (...) {
        std::printf("qtaudioinput exception: unknown\n");
        std::fflush(stdout);
        m_parent->failOnOwnThread();
    }
}

QTCaptureDeviceInput* AudioHelper::watchedDeviceInput() const { return m_parent->deviceInput(); }

void AudioHelper::failureOccured() { m_parent->errorOccured(); }

} // namespace ZELCapture
