#include "platform/qtkit/QTCaptureSession.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/qtkit/QTCaptureDevice.h"
#include "platform/qtkit/QTCaptureInput.h"
#include "platform/qtkit/QTCaptureOutput.h"
#include "platform/qtkit/QTKitDefines.h"
#include "platform/qtkit/QTKitNotifications.h"
#include "platform/qtkit/QTSampleBuffer.h"

using platform::qtkit::AudioData;
using platform::qtkit::DeviceStream;
using platform::qtkit::VideoFrameData;

namespace {
// The session whose device is delivering on this thread, if any: a delegate
// that stops that session must never wait for a lock whose holder may be
// waiting for this very delivery to end.
thread_local const QTCaptureSession* t_deliveringFor = nullptr;

struct DeliveryScope {
    const QTCaptureSession* previous;
    explicit DeliveryScope(const QTCaptureSession* session) : previous(t_deliveringFor) { t_deliveringFor = session; }
    ~DeliveryScope() { t_deliveringFor = previous; }
};
} // namespace

struct QTCaptureSession::Token {
    std::mutex mutex;
    QTCaptureSession* session; // null once the session is being destroyed
};

// Routes one device input's media into the session, on the device's threads.
class QTCaptureSession::InputSink : public platform::qtkit::StreamSink {
public:
    InputSink(QTCaptureSession* session, QTCaptureDeviceInput* input) : m_session(session), m_input(input) {}

    void videoFrame(VideoFrameData const& frame) override
    {
        DeliveryScope delivering(m_session);
        auto* pool = new NSAutoreleasePool;
        CVPixelBufferRef pixels = frame.pixelBuffer;
        auto* format = QTFormatDescription::videoDescription(int(CVPixelBufferGetWidth(pixels)),
                                                            int(CVPixelBufferGetHeight(pixels)),
                                                            CVPixelBufferGetPixelFormatType(pixels));
        auto* sample = new QTSampleBuffer(format, pixels, frame.presentationTime, frame.duration, frame.hostTime);
        m_session->deliver(m_input, QTMediaTypeVideo, pixels, sample);
        sample->release();
        pool->release();
    }

    void audioData(AudioData const& audio) override
    {
        DeliveryScope delivering(m_session);
        auto* pool = new NSAutoreleasePool;
        auto* format = QTFormatDescription::soundDescription(audio.format, audio.channelLayout);
        auto* sample = new QTSampleBuffer(format, audio.buffers, audio.frameCount, audio.presentationTime,
                                          audio.duration, audio.hostTime);
        m_session->deliver(m_input, QTMediaTypeSound, nullptr, sample);
        sample->release();
        pool->release();
    }

    void deviceLost() override
    {
        QTCaptureDevice* device = m_input->device(); // devices live as long as the process
        device->setConnected(false);
        m_session->deviceLost(device);
    }

    void runtimeError(long code, std::string const& description) override
    {
        DeliveryScope delivering(m_session);
        m_session->runtimeError(code, description);
    }

private:
    QTCaptureSession* m_session;
    QTCaptureDeviceInput* m_input;
};

QTCaptureSession::QTCaptureSession() : m_token(std::make_shared<Token>())
{
    m_token->session = this;
}

QTCaptureSession* QTCaptureSession::session()
{
    return static_cast<QTCaptureSession*>((new QTCaptureSession)->autorelease());
}

QTCaptureSession::~QTCaptureSession()
{
    {
        std::lock_guard<std::mutex> lock(m_token->mutex);
        m_token->session = nullptr;
    }
    stopRunning();
    for (auto& member : m_members) {
        member->input->device()->unclaim(this);
        member->input->release();
    }
    for (QTCaptureInput* input : m_otherInputs)
        input->release();
    for (QTCaptureOutput* output : m_outputs) {
        output->setSession(nullptr);
        output->release();
    }
}

namespace {
bool fail(NSError** error, long code, std::string const& text)
{
    if (error)
        *error = NSError::errorWithDomain(QTKitErrorDomain, code,
                                          NSDictionary::dictionaryWithEntries(
                                              {{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(text)}}));
    return false;
}
} // namespace

bool QTCaptureSession::addInput(QTCaptureInput* input, NSError** error)
{
    if (!input)
        return fail(error, QTErrorInvalidInputsOrOutputs, "No input was given.");
    std::lock_guard<std::mutex> control(m_controlMutex);
    auto* deviceInput = dynamic_cast<QTCaptureDeviceInput*>(input);
    std::shared_ptr<Member> added;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool present = std::find(m_otherInputs.begin(), m_otherInputs.end(), input) != m_otherInputs.end()
            || std::any_of(m_members.begin(), m_members.end(), [&](auto const& m) { return m->input == input; });
        if (present)
            return fail(error, QTErrorInvalidInputsOrOutputs, "The input is already in the session.");
        if (!deviceInput) {
            m_otherInputs.push_back(input);
            input->retain();
            return true;
        }
        QTCaptureDevice* device = deviceInput->device();
        DeviceStream* stream = device->stream();
        if (!stream)
            return fail(error, QTErrorDeviceNotConnected,
                        "The device \"" + device->localizedDisplayName() + "\" is not open.");
        long code = QTErrorIncompatibleInput;
        std::string text;
        if (!stream->canJoinSession(&code, &text))
            return fail(error, code, text);
        if (!device->claim(this))
            return fail(error, QTErrorDeviceAlreadyUsedbyAnotherSession,
                        "The device \"" + device->localizedDisplayName() + "\" is used by another session.");
        added = std::make_shared<Member>();
        added->input = deviceInput;
        added->sink = std::make_unique<InputSink>(this, deviceInput);
        deviceInput->retain();
        m_members.push_back(added);
        if (!m_running)
            return true;
    }
    startMember(*added);
    return true;
}

void QTCaptureSession::removeInput(QTCaptureInput* input)
{
    std::unique_lock<std::mutex> control(m_controlMutex);
    std::shared_ptr<Member> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto other = std::find(m_otherInputs.begin(), m_otherInputs.end(), input);
        if (other != m_otherInputs.end()) {
            m_otherInputs.erase(other);
            input->release();
            return;
        }
        auto it = std::find_if(m_members.begin(), m_members.end(), [&](auto const& m) { return m->input == input; });
        if (it == m_members.end())
            return;
        removed = *it;
        removed->removed = true;
        m_members.erase(it);
    }
    // Out of the list and marked, nothing starts it again: its device is
    // stopped without the lock, which a delegate stopping the session may want.
    control.unlock();
    stopMember(*removed);
    removed->input->device()->unclaim(this);
    removed->input->release();
}

bool QTCaptureSession::addOutput(QTCaptureOutput* output, NSError** error)
{
    if (!output)
        return fail(error, QTErrorInvalidInputsOrOutputs, "No output was given.");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_outputs.begin(), m_outputs.end(), output) != m_outputs.end())
        return fail(error, QTErrorInvalidInputsOrOutputs, "The output is already in the session.");
    output->retain();
    m_outputs.push_back(output);
    output->setSession(this);
    return true;
}

void QTCaptureSession::removeOutput(QTCaptureOutput* output)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_outputs.begin(), m_outputs.end(), output);
        if (it == m_outputs.end())
            return;
        m_outputs.erase(it);
    }
    output->setSession(nullptr); // waits for its calls on other threads
    output->release();
}

std::vector<QTCaptureInput*> QTCaptureSession::inputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<QTCaptureInput*> result;
    for (auto const& member : m_members)
        result.push_back(member->input);
    result.insert(result.end(), m_otherInputs.begin(), m_otherInputs.end());
    return result;
}

std::vector<QTCaptureOutput*> QTCaptureSession::outputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

void QTCaptureSession::startRunning()
{
    std::lock_guard<std::mutex> control(m_controlMutex);
    std::vector<std::shared_ptr<Member>> members;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            return;
        m_running = true;
        members = m_members;
    }
    for (auto& member : members)
        startMember(*member);
}

void QTCaptureSession::stopRunning()
{
    // The flag goes first, outside the control lock: a delegate that stops
    // the session while another thread is stopping it (and waiting for that
    // delegate's device) finds it stopped and returns.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
    }
    if (t_deliveringFor == this) {
        // From a delegate: its own device stops without waiting, the others
        // are waited for; no lock is held meanwhile.
        std::vector<std::shared_ptr<Member>> members;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            members = m_members;
        }
        for (auto& member : members)
            stopMember(*member);
        return;
    }
    std::lock_guard<std::mutex> control(m_controlMutex);
    std::vector<std::shared_ptr<Member>> members;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            return; // started again meanwhile
        members = m_members;
    }
    for (auto& member : members)
        stopMember(*member);
}

bool QTCaptureSession::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void QTCaptureSession::startMember(Member& member)
{
    if (member.removed)
        return;
    DeviceStream* stream = member.input->device()->stream();
    if (!stream) {
        std::fprintf(stderr, "QTCaptureSession: %s is not open; it delivers nothing\n",
                     member.input->device()->description().c_str());
        return;
    }
    if (member.streaming.exchange(true))
        return;
    if (!stream->start(member.sink.get()))
        member.streaming = false;
}

void QTCaptureSession::stopMember(Member& member)
{
    if (!member.streaming.exchange(false))
        return;
    if (DeviceStream* stream = member.input->device()->stream())
        stream->stop();
}

void QTCaptureSession::deliver(QTCaptureDeviceInput* input, std::string const& mediaType, CVPixelBufferRef frame,
                               QTSampleBuffer* sampleBuffer)
{
    QTCaptureConnection* connection = input->connectionWithMediaType(mediaType);
    if (!connection || !connection->isEnabled())
        return;
    std::vector<QTCaptureOutput*> outputs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        for (QTCaptureOutput* output : m_outputs)
            if (output->acceptsMediaType(mediaType)) {
                output->retain();
                outputs.push_back(output);
            }
    }
    for (QTCaptureOutput* output : outputs) {
        try {
            if (frame)
                output->outputVideoFrame(frame, sampleBuffer, connection);
            else
                output->outputSampleBuffer(sampleBuffer, connection);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "QTCaptureSession: a delegate failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "QTCaptureSession: a delegate failed\n");
        }
        output->release();
    }
}

void QTCaptureSession::runtimeError(long code, std::string const& description)
{
    std::shared_ptr<Token> token = m_token;
    platform::qtkit::postOnNotificationThread([token, code, description] {
        QTCaptureSession* session = nullptr;
        {
            std::lock_guard<std::mutex> lock(token->mutex);
            if (!token->session || !token->session->tryRetain())
                return; // the session is gone: nobody is left to tell
            session = token->session;
        }
        NSError* error = NSError::errorWithDomain(
            QTKitErrorDomain, code,
            NSDictionary::dictionaryWithEntries({{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(description)}}));
        NSDictionary* userInfo = NSDictionary::dictionaryWithEntries({{QTCaptureSessionErrorKey, error}});
        session->tellOutputsFailed(error);
        NSNotificationCenter::defaultCenter()->postNotificationName(QTCaptureSessionRuntimeErrorNotification, session,
                                                                    userInfo);
        session->release();
    });
}

void QTCaptureSession::deviceLost(QTCaptureDevice* device)
{
    std::shared_ptr<Token> token = m_token;
    platform::qtkit::postOnNotificationThread([token, device] {
        QTCaptureSession* session = nullptr;
        {
            std::lock_guard<std::mutex> lock(token->mutex);
            if (token->session && token->session->tryRetain())
                session = token->session;
        }
        if (session) {
            std::string text = "The device \"" + device->localizedDisplayName() + "\" was disconnected.";
            session->tellOutputsFailed(NSError::errorWithDomain(
                QTKitErrorDomain, QTErrorDeviceWasDisconnected,
                NSDictionary::dictionaryWithEntries({{NSLocalizedDescriptionKey, NSString::stringWithUTF8String(text)}})));
            session->release();
        }
        NSNotificationCenter::defaultCenter()->postNotificationName(QTCaptureDeviceWasDisconnectedNotification, device,
                                                                    nullptr);
    });
}

void QTCaptureSession::tellOutputsFailed(NSError* error)
{
    std::vector<QTCaptureOutput*> outputs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (QTCaptureOutput* output : m_outputs) {
            output->retain();
            outputs.push_back(output);
        }
    }
    for (QTCaptureOutput* output : outputs) {
        output->sessionFailed(error);
        output->release();
    }
}
