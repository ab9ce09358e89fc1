#include "platform/qtkit/SimulatedDevices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/coreaudio/CoreAudio.h"
#include "platform/qtkit/PixelBufferConversion.h"
#include "platform/qtkit/QTKitDefines.h"
#include "platform/qtkit/SimulatedPattern.h"

namespace platform::qtkit {

using Clock = std::chrono::steady_clock;

namespace {

Clock::time_point after(Clock::time_point start, double seconds)
{
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

} // namespace

// The sound of a microphone or a muxed camera: the signal, its format and
// the scripted presentation times.
class SoundGenerator {
public:
    // `uniqueID`: the device whose Core Audio input volumes scale the signal.
    SoundGenerator(SimulatedSoundScript script, std::string uniqueID)
        : m_script(std::move(script)), m_uniqueID(std::move(uniqueID))
    {
        if (m_script.sampleRate < 1)
            m_script.sampleRate = 1;
        if (m_script.channels == 0)
            m_script.channels = 1;
        if (m_script.bufferFrames == 0)
            m_script.bufferFrames = 1;
        if (m_script.rampFrames == 0)
            m_script.rampFrames = 1;
    }

    AudioStreamBasicDescription format() const
    {
        AudioStreamBasicDescription f{};
        bool isFloat = m_script.sample == SimulatedSoundScript::Sample::Float32;
        uint32_t sampleBytes = isFloat ? 4 : 2;
        f.mSampleRate = m_script.sampleRate;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mFormatFlags = (isFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) | kAudioFormatFlagIsPacked
            | (m_script.interleaved ? AudioFormatFlags(0) : AudioFormatFlags(kAudioFormatFlagIsNonInterleaved));
        f.mBytesPerFrame = m_script.interleaved ? sampleBytes * m_script.channels : sampleBytes;
        f.mFramesPerPacket = 1;
        f.mBytesPerPacket = f.mBytesPerFrame;
        f.mChannelsPerFrame = m_script.channels;
        f.mBitsPerChannel = sampleBytes * 8;
        return f;
    }

    std::vector<uint8_t> channelLayout() const
    {
        AudioChannelLayout layout{};
        layout.mChannelLayoutTag = m_script.channels == 1 ? kAudioChannelLayoutTag_Mono
            : m_script.channels == 2                      ? kAudioChannelLayoutTag_Stereo
                                                          : kAudioChannelLayoutTag_UseChannelBitmap;
        layout.mChannelBitmap = m_script.channels >= 32 ? 0xFFFFFFFFu : (1u << m_script.channels) - 1;
        std::vector<uint8_t> bytes(offsetof(AudioChannelLayout, mChannelDescriptions));
        std::memcpy(bytes.data(), &layout, bytes.size());
        return bytes;
    }

    uint32_t bufferFrames() const { return m_script.bufferFrames; }
    double sampleRate() const { return m_script.sampleRate; }
    // Seconds of signal made so far (lost time included).
    double elapsedSeconds() const { return double(m_position) / m_script.sampleRate; }

    // Time that passes without sound: the signal and the presentation times go on.
    void skip(double seconds) { m_position += uint64_t(std::llround(std::max(0.0, seconds) * m_script.sampleRate)); }

    AudioData next(uint32_t frames, bool explicitTime, QTTime presentationTime, uint64_t hostTime)
    {
        if (frames == 0)
            frames = m_script.bufferFrames;
        int32_t scale = int32_t(std::llround(m_script.sampleRate));
        for (auto const& jump : m_script.jumps)
            if (jump.beforeBuffer == m_buffers)
                m_offset += std::llround(jump.seconds * m_script.sampleRate);
        AudioData data;
        data.format = format();
        data.channelLayout = channelLayout();
        data.frameCount = frames;
        data.presentationTime = explicitTime ? presentationTime : QTMakeTime(int64_t(m_position) + m_offset, scale);
        data.duration = QTMakeTime(frames, scale);
        data.hostTime = hostTime;
        uint32_t channels = m_script.channels;
        size_t sampleBytes = m_script.sample == SimulatedSoundScript::Sample::Float32 ? 4 : 2;
        size_t planes = m_script.interleaved ? 1 : channels;
        size_t perPlane = m_script.interleaved ? channels : 1;
        data.buffers.assign(planes, std::vector<uint8_t>(size_t(frames) * perPlane * sampleBytes));
        std::vector<double> gains(channels);
        for (uint32_t c = 0; c < channels; ++c)
            gains[c] = platform::coreaudio::captureDeviceInputGain(m_uniqueID, c + 1);
        for (uint32_t i = 0; i < frames; ++i) {
            for (uint32_t c = 0; c < channels; ++c) {
                double value = sample(m_position + i, c) * gains[c];
                size_t plane = m_script.interleaved ? 0 : c;
                size_t index = m_script.interleaved ? size_t(i) * channels + c : i;
                uint8_t* at = data.buffers[plane].data() + index * sampleBytes;
                if (sampleBytes == 4) {
                    float f = float(value);
                    std::memcpy(at, &f, 4);
                } else {
                    auto s = int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
                    std::memcpy(at, &s, 2);
                }
            }
        }
        m_position += frames;
        ++m_buffers;
        return data;
    }

private:
    double sample(uint64_t frame, uint32_t channel) const
    {
        double a = m_script.amplitude;
        if (m_script.signal == SimulatedSoundScript::Signal::Tone)
            return a * std::sin(2.0 * M_PI * m_script.toneHz * double(frame) / m_script.sampleRate);
        double ramp = -a + 2.0 * a * double(frame % m_script.rampFrames) / double(m_script.rampFrames);
        return channel % 2 ? -ramp : ramp;
    }

    SimulatedSoundScript m_script;
    std::string m_uniqueID;
    uint64_t m_position = 0; // frames of signal since the device was made
    int64_t m_offset = 0;    // frames the scripted jumps add to the presentation times
    uint64_t m_buffers = 0;
};

class SimulatedCamera::Sound : public SoundGenerator {
    using SoundGenerator::SoundGenerator;
};

class SimulatedMicrophone::Generator : public SoundGenerator {
    using SoundGenerator::SoundGenerator;
};

// SimulatedDevice

SimulatedDevice::~SimulatedDevice()
{
    // The derived device stopped the thread (it runs the derived class's run()).
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        m_thread.detach();
}

bool SimulatedDevice::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

template <class F>
bool SimulatedDevice::withSink(F&& deliver)
{
    std::lock_guard<std::mutex> delivery(m_deliveryMutex);
    StreamSink* sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running || !m_sink || !m_connected.load())
            return false;
        sink = m_sink;
        m_delivering = std::this_thread::get_id();
    }
    try {
        deliver(sink);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "simulated device: the sink failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "simulated device: the sink failed\n");
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delivering = std::thread::id();
    return true;
}

bool SimulatedDevice::start(StreamSink* sink)
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running || !m_connected.load() || !sink)
            return false;
        finished = std::move(m_thread); // one that ended itself (a disconnection)
    }
    if (finished.joinable()) {
        if (finished.get_id() == std::this_thread::get_id())
            finished.detach();
        else
            finished.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = sink;
    m_running = true;
    if (!manual())
        m_thread = std::thread([this] { run(); });
    return true;
}

void SimulatedDevice::stop()
{
    std::thread running;
    bool insideDelivery;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_sink = nullptr;
        insideDelivery = m_delivering == std::this_thread::get_id();
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            running = std::move(m_thread);
    }
    m_wake.notify_all();
    if (running.joinable())
        running.join();
    if (!insideDelivery) {
        std::lock_guard<std::mutex> delivery(m_deliveryMutex); // a delivery on another thread has ended
    }
}

bool SimulatedDevice::sleepUntil(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_until(lock, deadline, [&] { return !m_running; });
    return m_running;
}

bool SimulatedDevice::disconnect()
{
    if (!isRunning())
        return false;
    bool told = false;
    {
        std::lock_guard<std::mutex> delivery(m_deliveryMutex);
        StreamSink* sink;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_running || !m_sink || !m_connected.load())
                return false;
            m_connected = false; // from here on nothing is delivered
            sink = m_sink;
            m_delivering = std::this_thread::get_id();
        }
        try {
            sink->deviceLost();
            told = true;
        } catch (...) {
            std::fprintf(stderr, "simulated device: the sink failed on the disconnection\n");
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delivering = std::thread::id();
    }
    m_wake.notify_all();
    return told;
}

void SimulatedDevice::reconnect() { m_connected = true; }

bool SimulatedDevice::raiseRuntimeError(long code, std::string const& text)
{
    return withSink([&](StreamSink* sink) { sink->runtimeError(code, text); });
}

bool SimulatedDevice::afterItem(uint64_t n, uint64_t disconnectAfter, uint64_t errorAfter, long code,
                                std::string const& text)
{
    if (errorAfter && n == errorAfter)
        raiseRuntimeError(code, text);
    if (disconnectAfter && n == disconnectAfter) {
        disconnect();
        return false;
    }
    return isConnected();
}

// SimulatedCamera

SimulatedCamera::SimulatedCamera(SimulatedCameraScript script) : m_script(std::move(script))
{
    if (m_script.muxed)
        m_sound = std::make_unique<Sound>(m_script.sound, m_script.uniqueID);
}

SimulatedCamera::~SimulatedCamera() { stop(); }

SimulatedCameraScript SimulatedCamera::script() const { return m_script; }

DeviceInfo SimulatedCamera::info() const
{
    DeviceInfo info;
    info.uniqueID = m_script.uniqueID;
    info.modelUniqueID = "ZELSimulatedCameraModel";
    info.localizedDisplayName = m_script.name;
    info.mediaTypes = {m_script.muxed ? QTMediaTypeMuxed : QTMediaTypeVideo};
    info.connected = isConnected();
    return info;
}

bool SimulatedCamera::deliverOneFrame(double elapsedSeconds)
{
    size_t width = size_t(std::max(16, m_script.width));
    size_t height = size_t(std::max(8, m_script.height));
    CVPixelBufferRef frame = createOwnedPixelBuffer(width, height, m_script.pixelFormat, 4);
    if (!frame)
        return isRunning(); // no memory for this frame: the next tick tries again
    drawSequencePattern(m_frames.load(), CVPixelBufferGetBaseAddress(frame), width, height,
                        CVPixelBufferGetBytesPerRow(frame), m_script.pixelFormat);
    double rate = m_script.frameRate > 0 ? m_script.frameRate : 30;
    VideoFrameData data{frame, QTMakeTime(std::llround(elapsedSeconds * 1e6), 1000000),
                        QTMakeTime(std::llround(1e6 / rate), 1000000), CVGetCurrentHostTime()};
    bool delivered = withSink([&](StreamSink* sink) { sink->videoFrame(data); });
    CVPixelBufferRelease(frame);
    if (delivered)
        ++m_frames;
    if (delivered && m_sound) {
        // A muxed camera's sound, up to the frame's time.
        do {
            AudioData sound = m_sound->next(0, false, QTZeroTime, CVGetCurrentHostTime());
            withSink([&](StreamSink* sink) { sink->audioData(sound); });
        } while (!manual() && m_sound->elapsedSeconds() + m_sound->bufferFrames() / m_sound->sampleRate()
                     <= elapsedSeconds);
    }
    return delivered;
}

bool SimulatedCamera::deliverFrame()
{
    double rate = m_script.frameRate > 0 ? m_script.frameRate : 30;
    if (!deliverOneFrame(double(m_frames.load()) / rate))
        return false;
    uint64_t n = m_frames.load();
    afterItem(n, m_script.disconnectAfter, m_script.runtimeErrorAfter, m_script.runtimeErrorCode,
              m_script.runtimeErrorText);
    return true;
}

void SimulatedCamera::run()
{
    const double period = 1.0 / (m_script.frameRate > 0 ? m_script.frameRate : 30);
    const Clock::time_point start = Clock::now();
    double shift = 0;
    for (uint64_t k = 0;; ++k) {
        if (!sleepUntil(after(start, double(k) * period + shift)))
            return;
        if (!deliverOneFrame(secondsSince(start)))
            return;
        uint64_t n = m_frames.load();
        for (auto const& stall : m_script.stalls)
            if (stall.after == n)
                shift += stall.seconds;
        if (!afterItem(n, m_script.disconnectAfter, m_script.runtimeErrorAfter, m_script.runtimeErrorCode,
                       m_script.runtimeErrorText))
            return;
    }
}

// SimulatedMicrophone

SimulatedMicrophone::SimulatedMicrophone(SimulatedMicrophoneScript script)
    : m_script(std::move(script)), m_generator(std::make_unique<Generator>(m_script.sound, m_script.uniqueID))
{
}

SimulatedMicrophone::~SimulatedMicrophone() { stop(); }

SimulatedMicrophoneScript SimulatedMicrophone::script() const { return m_script; }

DeviceInfo SimulatedMicrophone::info() const
{
    DeviceInfo info;
    info.uniqueID = m_script.uniqueID;
    info.modelUniqueID = "ZELSimulatedMicrophoneModel";
    info.localizedDisplayName = m_script.name;
    info.mediaTypes = {QTMediaTypeSound};
    info.connected = isConnected();
    return info;
}

bool SimulatedMicrophone::deliverOne(bool explicitTime, QTTime presentationTime, uint32_t frames)
{
    if (!isRunning() || !isConnected())
        return false;
    AudioData data = m_generator->next(frames, explicitTime, presentationTime, CVGetCurrentHostTime());
    bool delivered = withSink([&](StreamSink* sink) { sink->audioData(data); });
    if (delivered)
        ++m_buffers;
    return delivered;
}

bool SimulatedMicrophone::deliverBuffer()
{
    if (!deliverOne(false, QTZeroTime, 0))
        return false;
    afterItem(m_buffers.load(), m_script.disconnectAfter, m_script.runtimeErrorAfter, m_script.runtimeErrorCode,
              m_script.runtimeErrorText);
    return true;
}

bool SimulatedMicrophone::deliverBufferAt(QTTime presentationTime, uint32_t frames)
{
    if (!deliverOne(true, presentationTime, frames))
        return false;
    afterItem(m_buffers.load(), m_script.disconnectAfter, m_script.runtimeErrorAfter, m_script.runtimeErrorCode,
              m_script.runtimeErrorText);
    return true;
}

void SimulatedMicrophone::run()
{
    const Clock::time_point start = Clock::now();
    const double rate = m_generator->sampleRate();
    const uint32_t frames = m_generator->bufferFrames();
    double shift = 0;
    for (uint64_t made = 0;; made += frames) {
        // A buffer is delivered once its last frame has been "recorded".
        if (!sleepUntil(after(start, double(made + frames) / rate + shift)))
            return;
        if (!deliverOne(false, QTZeroTime, 0))
            return;
        uint64_t n = m_buffers.load();
        for (auto const& stall : m_script.stalls)
            if (stall.after == n) {
                shift += stall.seconds;
                m_generator->skip(stall.seconds); // the lost time shows in the presentation times
            }
        if (!afterItem(n, m_script.disconnectAfter, m_script.runtimeErrorAfter, m_script.runtimeErrorCode,
                       m_script.runtimeErrorText))
            return;
    }
}

// The provider

namespace {

class SimulatedStream : public DeviceStream {
public:
    explicit SimulatedStream(std::shared_ptr<SimulatedDevice> device) : m_device(std::move(device)) {}
    ~SimulatedStream() override { m_device->stop(); }
    bool start(StreamSink* sink) override { return m_device->start(sink); }
    void stop() override { m_device->stop(); }
    bool canJoinSession(long* errorCode, std::string* errorText) override
    {
        if (!m_device->refusesSession())
            return true;
        *errorCode = QTErrorIncompatibleInput;
        *errorText = "The device \"" + m_device->info().localizedDisplayName + "\" cannot join the session.";
        return false;
    }

private:
    std::shared_ptr<SimulatedDevice> m_device;
};

// A device with sound is also a Core Audio input device (for its input
// volume), listed while the provider lists it.
void listSound(SimulatedDevice const& device, bool listed)
{
    uint32_t channels = 0;
    if (auto* microphone = dynamic_cast<SimulatedMicrophone const*>(&device))
        channels = microphone->script().sound.channels;
    else if (auto* camera = dynamic_cast<SimulatedCamera const*>(&device); camera && camera->script().muxed)
        channels = camera->script().sound.channels;
    if (channels == 0)
        return;
    if (listed)
        platform::coreaudio::addCaptureDevice(device.uniqueID(), device.info().localizedDisplayName, int(channels));
    else
        platform::coreaudio::removeCaptureDevice(device.uniqueID());
}

class SimulatedProvider : public DeviceProvider {
public:
    SimulatedProvider() { reset(); }

    std::vector<DeviceInfo> devices() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<DeviceInfo> result;
        for (auto const& device : m_devices)
            result.push_back(device->info());
        return result;
    }

    std::unique_ptr<DeviceStream> openStream(std::string const& uniqueID, long* errorCode,
                                             std::string* errorText) override
    {
        std::shared_ptr<SimulatedDevice> found = find(uniqueID);
        if (!found || !found->isConnected()) {
            *errorCode = QTErrorDeviceNotConnected;
            *errorText = "The device " + uniqueID + " is not connected.";
            return nullptr;
        }
        if (found->refusesOpen()) {
            *errorCode = QTErrorDeviceInUseByAnotherApplication;
            *errorText = "The device \"" + found->info().localizedDisplayName + "\" is in use by another application.";
            return nullptr;
        }
        return std::make_unique<SimulatedStream>(found);
    }

    void add(std::shared_ptr<SimulatedDevice> device)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string id = device->uniqueID();
        for (auto& existing : m_devices)
            if (existing->uniqueID() == id) {
                listSound(*existing, false);
                existing = std::move(device);
                listSound(*existing, true);
                return;
            }
        listSound(*device, true);
        m_devices.push_back(std::move(device));
    }

    void remove(std::string const& uniqueID)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                       [&](auto const& d) {
                                           bool match = d->uniqueID() == uniqueID;
                                           if (match)
                                               listSound(*d, false);
                                           return match;
                                       }),
                        m_devices.end());
    }

    std::shared_ptr<SimulatedDevice> find(std::string const& uniqueID)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto const& device : m_devices)
            if (device->uniqueID() == uniqueID)
                return device;
        return nullptr;
    }

    void reset()
    {
        std::vector<std::shared_ptr<SimulatedDevice>> defaults{std::make_shared<SimulatedCamera>(SimulatedCameraScript{}),
                                                               std::make_shared<SimulatedMicrophone>(
                                                                   SimulatedMicrophoneScript{})};
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto const& device : m_devices)
            listSound(*device, false);
        m_devices.swap(defaults);
        for (auto const& device : m_devices)
            listSound(*device, true);
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<SimulatedDevice>> m_devices;
};

std::shared_ptr<SimulatedProvider> provider()
{
    static std::shared_ptr<SimulatedProvider> instance = std::make_shared<SimulatedProvider>();
    return instance;
}

} // namespace

std::shared_ptr<DeviceProvider> simulatedDeviceProvider() { return provider(); }

std::shared_ptr<SimulatedCamera> SimulatedDevices::addCamera(SimulatedCameraScript script)
{
    auto camera = std::make_shared<SimulatedCamera>(std::move(script));
    provider()->add(camera);
    return camera;
}

std::shared_ptr<SimulatedMicrophone> SimulatedDevices::addMicrophone(SimulatedMicrophoneScript script)
{
    auto microphone = std::make_shared<SimulatedMicrophone>(std::move(script));
    provider()->add(microphone);
    return microphone;
}

void SimulatedDevices::remove(std::string const& uniqueID) { provider()->remove(uniqueID); }

std::shared_ptr<SimulatedDevice> SimulatedDevices::device(std::string const& uniqueID)
{
    return provider()->find(uniqueID);
}

std::shared_ptr<SimulatedCamera> SimulatedDevices::camera(std::string const& uniqueID)
{
    return std::dynamic_pointer_cast<SimulatedCamera>(device(uniqueID));
}

std::shared_ptr<SimulatedMicrophone> SimulatedDevices::microphone(std::string const& uniqueID)
{
    return std::dynamic_pointer_cast<SimulatedMicrophone>(device(uniqueID));
}

void SimulatedDevices::reset() { provider()->reset(); }

} // namespace platform::qtkit
