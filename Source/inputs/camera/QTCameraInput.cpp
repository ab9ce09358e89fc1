#include "inputs/camera/QTCameraInput.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "ZELCapture/ZELException.h"
#include "core/foundation/Settings.h"
#include "core/sidefiles/SideFileStream.h"
#include "inputs/camera/CaptureHelper.h"
#include "inputs/camera/DeviceSessionLink.h"
#include "inputs/camera/QTCameraActor.h"
#include "inputs/camera/QTCameraBuffer.h"
#include "inputs/camera/RecorderErrorReport.h"
#include "platform/actorlib/ActorLib.h"
#include "platform/corefoundation/CFTime.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"

namespace ZELCapture {

std::string QTCameraInput::s_loggingPath = "/tmp/QTCameraInputLogging.txt";

namespace {
} // namespace

struct QTCameraInput::Impl {
    explicit Impl(QTCaptureSession* session) : link("video", session) {}

    DeviceSessionLink link;                               // the session (retained), device and device input
    QTCaptureVideoPreviewOutput* previewOutput = nullptr; // owned
    std::string uniqueID;
    CaptureHelper* delegate = nullptr;                    // owned
    CaptureInputState input; // state, live flag, stop lock, pause receiver
    bool loggingEnabled = false;
    SideFileStream log;
    double logStart = 0;
    std::unique_ptr<QTCameraActor> actor;
    std::unique_ptr<ActorLib::Timer> timer;
};

QTCameraInput::QTCameraInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel,
                             std::string uniqueID, QTCaptureSession* session)
    : VideoInput(rect, frameRate, pixelFormat, bytesPerPixel), m_impl(std::make_unique<Impl>(session))
{
    construct();
    m_impl->uniqueID = std::move(uniqueID);
}

QTCameraInput::QTCameraInput(tagZELRect rect, float frameRate, uint32_t pixelFormat, unsigned int bytesPerPixel,
                             QTCaptureDevice* device, QTCaptureSession* session)
    : VideoInput(rect, frameRate, pixelFormat, bytesPerPixel), m_impl(std::make_unique<Impl>(session))
{
    construct();
    if (device) {
        m_impl->link.setDevice(device);
        m_impl->uniqueID = device->uniqueID();
    }
}

void QTCameraInput::construct()
{
    if (!(m_frameRate > 0) || !std::isfinite(m_frameRate))
        throw ZELException("QTCameraInput: the frame rate must be above 0");
    Impl& d = *m_impl;
    d.loggingEnabled = Settings::instance()->value("loggingEnabled", 0) != 0;
    if (d.loggingEnabled)
        d.log.open(s_loggingPath); // emptied; a link or a non-regular file at the name is refused
    d.actor = std::make_unique<QTCameraActor>(m_frameRate);
    d.timer.reset(ActorLib::Timer::createWithMicroseconds(int64_t(1000000.0 / double(m_frameRate))));
}

QTCameraInput::~QTCameraInput()
{
    Impl& d = *m_impl;
    {
        std::lock_guard<std::mutex> lock(d.input.stopMutex);
        if (d.input.live)
            stopCalls();
    }
    // No call may reach the helper once it goes: the output's delegate calls
    // and the notifications end first (both wait for calls running now).
    if (d.previewOutput)
        d.previewOutput->setDelegate(nullptr);
    if (d.delegate)
        d.delegate->stopObserving();
    d.link.leave(d.previewOutput);
    if (d.previewOutput)
        d.previewOutput->release();
    d.actor.reset();
    d.timer.reset();
    if (d.delegate)
        d.delegate->release();
}

QTCaptureSession* QTCameraInput::createCaptureSession() { return QTCaptureSession::session(); }

QTCaptureSession* QTCameraInput::captureSession() const { return m_impl->link.session(); }

QTCaptureDeviceInput* QTCameraInput::deviceInput() const { return m_impl->link.deviceInput(); }

int QTCameraInput::state() const { return m_impl->input.state.load(); }

void QTCameraInput::prepareCapture()
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> lock(d.input.stopMutex);
    if (d.input.live)
        return; // prepared already
    AutoreleaseScope pool;
    std::printf("Video ID: %s\n", d.uniqueID.c_str());
    std::fflush(stdout);
    d.link.open(d.uniqueID);
    d.link.join();
    d.link.disableConnections(QTMediaTypeSound); // the camera's own microphone is not recorded here
    if (!d.delegate)
        d.delegate = new CaptureHelper(this);
    if (!d.previewOutput) {
        d.previewOutput = new QTCaptureVideoPreviewOutput;
        d.previewOutput->setDelegate(d.delegate);
    }
    d.delegate->startObserving();

    CFDictionaryRef attributes = QTCreatePixelBufferSizeAttributes(m_rect.width, m_rect.height);
    d.previewOutput->setPixelBufferAttributes(attributes);
    CFRelease(attributes);
    d.link.addOutput(d.previewOutput);

    // A new recording starts from a new actor's state.
    d.actor->reset();
    d.actor->addListener(QTCameraActor::kPaused, &d.input.receiver, CaptureInputState::kPauseAnswer);
    d.actor->setFailureObserver([this](std::string const&) { failOnOwnThread(); });
    d.timer->addListener(ActorLib::kTimer, d.actor.get(), QTCameraActor::kTick);
    d.timer->addListener(ActorLib::kQuit, d.actor.get(), ActorLib::kQuit);
    d.input.state = Stopped;
    d.link.session()->startRunning();
    d.timer->start();
    d.actor->start();
    d.input.live = true;
}

void QTCameraInput::capturedFrame(CVBufferRef frame, QTSampleBuffer* sampleBuffer)
{
    Impl& d = *m_impl;
    d.input.dataArrived();
    ActorLib::TypedMessage<QTCameraBuffer> message(
        QTCameraActor::kFrame,
        ActorLib::unique_ptr<QTCameraBuffer>(new QTCameraBuffer(frame, sampleBuffer, this, m_captureHandler)));
    d.actor->receive(&message);
}

void QTCameraInput::startCapture()
{
    Impl& d = *m_impl;
    if (!d.input.running())
        return;
    NSLog("QTCameraInput::startCapture()\n");
    d.input.state = Running;
    if (d.loggingEnabled)
        d.logStart = CFAbsoluteTimeGetCurrent();
    sendControl(d.timer.get(), ActorLib::kStart);
    sendControl(d.actor.get(), QTCameraActor::kStart);
}

void QTCameraInput::pauseCapture()
{
    m_impl->input.pause(m_impl->actor.get());
}

void QTCameraInput::unpauseCapture()
{
    m_impl->input.resume(m_impl->actor.get());
}

void QTCameraInput::stopCapture()
{
    m_impl->input.stop("QTCamera", [&] { stopCalls(); });
}

void QTCameraInput::stopCalls()
{
    Impl& d = *m_impl;
    d.input.live = false;
    QTCaptureSession* session = d.link.session();
    if (session->isRunning())
        session->stopRunning(); // shared with the microphone: stops it for both
    sendControl(d.timer.get(), ActorLib::kQuit); // the timer passes 'quit' on to the actor
    if (d.actor->isActorThread())
        d.actor->abandon(); // failing on the actor's own thread: it ends by itself, writing nothing more
    else
        d.actor->join();
    d.timer->join();
}

void QTCameraInput::errorOccured() { fail(true); }

void QTCameraInput::failOnOwnThread() { fail(false); }

void QTCameraInput::fail(bool mayWait)
{
    NSLog("QTCameraInput::errorOccured()\n");
    if (!m_impl->input.fail(mayWait, [this] { stopCalls(); })) {
        NSLog("Already stopped\n");
        return;
    }
    notify();
}

// CaptureHelper

void CaptureHelper::captureOutputDidOutputVideoFrame(QTCaptureOutput*, CVImageBufferRef videoFrame,
                                                     QTSampleBuffer* sampleBuffer, QTCaptureConnection*)
{
    if (!videoFrame) {
        NSLog("Got a NULL frame from QTKit");
        return;
    }
    // Nothing may leave the capture layer's thread: a failure here fails the input.
    try {
        m_parent->capturedFrame(videoFrame, sampleBuffer);
    } catch (std::exception const& e) {
        NSLog("qtcamerainput exception: %s\n", e.what());
        m_parent->failOnOwnThread();
    } catch (...) {
        NSLog("qtcamerainput exception: unknown\n");
        m_parent->failOnOwnThread();
    }
}

QTCaptureDeviceInput* CaptureHelper::watchedDeviceInput() const { return m_parent->deviceInput(); }

void CaptureHelper::failureOccured() { m_parent->errorOccured(); }

} // namespace ZELCapture
