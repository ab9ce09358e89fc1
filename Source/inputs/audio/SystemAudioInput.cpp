#include "inputs/audio/SystemAudioInput.h"

#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "inputs/audio/AudioWriteThread.h"
#include "platform/coreaudio/CoreAudio.h"

namespace ZELCapture {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr unsigned long kSilenceFrames = 4096;
constexpr double kMaxLostSeconds = 2.0;
constexpr int kChannels = 2;
const float kSilence[kSilenceFrames * kChannels] = {};
constexpr double kSuggestedLatency = 0.1;

// A view of the Core Audio device list.
class AudioDeviceArray {
public:
    // Throws SetupException when the list cannot be read.
    AudioDeviceArray()
    {
        uint32_t size = 0;
        if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) != 0)
            throw SetupException("cant get audio devices size", 0);
        m_ids.resize(size / sizeof(AudioDeviceID));
        if (!m_ids.empty()
            && AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, m_ids.data()) != 0)
            throw SetupException("cant get audio devices", 0);
        m_ids.resize(size / sizeof(AudioDeviceID));
        m_numDevices = int(m_ids.size());
    }

    AudioDeviceID operator[](int index) const
    {
        ZEL_ASSERT(index >= 0);
        ZEL_ASSERT(index < m_numDevices);
        return m_ids[size_t(index)];
    }

    int size() const { return m_numDevices; }

    // The position of `id`, -1 when the list does not hold it.
    int find(AudioDeviceID id) const
    {
        for (int i = 0; i < m_numDevices; ++i)
            if (m_ids[size_t(i)] == id)
                return i;
        return -1;
    }

private:
    std::vector<AudioDeviceID> m_ids;
    int m_numDevices = 0;
};

// The system's default output device (kAudioDeviceUnknown for none) and its
// PortAudio index (-1). PortAudio's own default output here is fixed when it
// starts and does not follow the system's default, so the system's is read
// from Core Audio.
int defaultOutputDevice(AudioDeviceID* id)
{
    *id = kAudioDeviceUnknown;
    uint32_t size = sizeof *id;
    if (AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, id) != 0
        || *id == kAudioDeviceUnknown)
        return -1;
    return AudioDeviceArray().find(*id);
}

OSStatus changeListener(AudioHardwarePropertyID, void*)
{
    std::fputs("%deviceChanged\n", stdout);
    std::fflush(stdout);
    std::fputs("!!!!!!!!!!!!!!!!!!!!!!!device changed!\n", stderr);
    return 0;
}

// At most one warning a second from the real-time callback, as one write.
void warnCallbackError()
{
    static std::atomic<int64_t> lastWarning{-1};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    int64_t last = lastWarning.load(std::memory_order_relaxed);
    if (last >= 0 && ms - last < 1000)
        return;
    if (!lastWarning.compare_exchange_strong(last, ms, std::memory_order_relaxed))
        return;
    static const char warning[] = "warning: system audio callback error\n";
    ssize_t ignored = ::write(2, warning, sizeof warning - 1);
    (void)ignored;
}

} // namespace

SystemAudioInput::SystemAudioInput()
    : PortAudioInput(unsigned(soundflowerDeviceID()), unsigned(kSampleRate)), m_savedOutputDevice(-1),
      m_savedOutputId(kAudioDeviceUnknown), m_state(Stopped), m_restorePending(false)
{
}

SystemAudioInput::~SystemAudioInput()
{
    int state = m_state;
    if (state == Prepared || state == Running || state == Paused) {
        // Destroyed without a stop: the user gets the default output back.
        try {
            SystemAudioInput::stopCapture();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "ZELCapture: stopping the system audio input at its end failed: %s\n", e.what());
        }
    }
}

int SystemAudioInput::soundflowerDeviceID()
{
    if (Pa_Initialize() != paNoError)
        return -1;
    int found = -1;
    int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->name && std::strstr(info->name, "Soundflower") && info->maxInputChannels == 2
            && info->maxOutputChannels == 2)
            found = i;
    }
    Pa_Terminate();
    return found;
}

void SystemAudioInput::switchOutputDevice(unsigned int deviceIndex)
{
    AudioDeviceArray devices;
    if (deviceIndex >= unsigned(devices.size()))
        throw SetupException("attempt to switch to specified device failed", 0);
    AudioDeviceID id = devices[int(deviceIndex)];
    if (AudioHardwareSetProperty(kAudioHardwarePropertyDefaultOutputDevice, sizeof id, &id) != 0)
        throw SetupException("attempt to switch to specified device failed", 0);
}

bool SystemAudioInput::restoreOutput()
{
    if (!m_restorePending.exchange(false))
        return false;
    // Devices that left since prepare move the others up the list: the saved
    // device is looked for where it is now, so the restore never picks another.
    int position = AudioDeviceArray().find(m_savedOutputId);
    if (position < 0) {
        // It left: PortAudio's default output instead of leaving the user on the loop-back device.
        position = Pa_GetDefaultOutputDevice();
        std::fputs("ZELCapture: the output device of before the recording is gone\n", stderr);
        if (position < 0 || position == deviceID())
            return false;
    }
    switchOutputDevice(unsigned(position));
    return true;
}

void SystemAudioInput::prepareCapture()
{
    int state = m_state;
    if (state != Stopped && state != Errored)
        return;
    int loopBack = deviceID();
    AudioDeviceID savedId = kAudioDeviceUnknown;
    m_savedOutputDevice = defaultOutputDevice(&savedId);
    m_savedOutputId = savedId;
    if (m_savedOutputDevice != loopBack)
        switchOutputDevice(unsigned(loopBack));
    // With no default output there is nothing to go back to.
    m_restorePending = m_savedOutputDevice >= 0;
    try {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        m_writeThread->join(); // one that ended itself after a failure
        giveWriteThreadHandler();
        PaStreamParameters input{};
        input.device = loopBack;
        input.channelCount = kChannels;
        input.sampleFormat = paFloat32;
        input.suggestedLatency = kSuggestedLatency;
        // The user hears the recording on the saved device. Not when that is
        // the loop-back device itself (the recording would feed back into
        // itself) or when there is none: then the stream only records.
        PaStreamParameters output = input;
        output.device = m_savedOutputDevice;
        const PaDeviceInfo* saved = m_savedOutputDevice >= 0 ? Pa_GetDeviceInfo(m_savedOutputDevice) : nullptr;
        bool duplex = m_savedOutputDevice != loopBack && saved && saved->maxOutputChannels >= kChannels;
        PaError err = Pa_OpenStream(&m_stream, &input, duplex ? &output : nullptr, kSampleRate, m_framesPerCallback,
                                    paNoFlag, &SystemAudioInput::recordCallback, m_recordData);
        if (err != paNoError) {
            m_stream = nullptr;
            throwPortAudioError("unable to open the system audio stream", err);
        }
        m_recordData->recordFrom = 0.0; // a new stream: its time starts again
        m_recordData->recordUntil = 0.0;
        m_recordData->capturing = true;
        m_failing = false;
        PortAudioInput::m_state = Prepared;
    } catch (...) {
        try {
            restoreOutput();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "ZELCapture: restoring the default output failed: %s\n", e.what());
        }
        throw;
    }
    m_state = Prepared;
}

void SystemAudioInput::startCapture()
{
    if (m_state != Prepared)
        return;
    PortAudioInput::startCapture();
    if (PortAudioInput::m_state != Running)
        return; // failed meanwhile
    m_state = Running;
    AudioHardwareAddPropertyListener(kAudioHardwarePropertyDefaultOutputDevice, &changeListener, nullptr);
}

void SystemAudioInput::pauseCapture()
{
    if (m_state != Running)
        return;
    // The stream runs on: the user still hears everything.
    m_recordData->capturing = false;
    m_state = Paused;
}

void SystemAudioInput::unpauseCapture()
{
    if (m_state != Paused)
        return;
    m_recordData->recordFrom = Pa_GetStreamTime(m_stream);
    m_recordData->capturing = true;
    m_state = Running;
}

void SystemAudioInput::stopCapture()
{
    int state = m_state;
    if (state == Stopped || state == Errored)
        return;
    const double until = Pa_GetStreamTime(m_stream);
    m_recordData->recordUntil = until;
    if (state == Running) {
        // The sound up to the stop comes with the next buffer: wait for it
        // (two buffers' time at most), or the recording ends up to a buffer
        // short of the screen's.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration<double>(2.0 * m_framesPerCallback / kSampleRate + 0.05);
        while (m_recordData->recordedUntil.load() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    PortAudioInput::stopCapture();
    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDefaultOutputDevice, &changeListener);
    m_state = Stopped;
    restoreOutput();
}

int SystemAudioInput::state() const
{
    return PortAudioInput::state() == Errored ? int(Errored) : int(m_state);
}

void SystemAudioInput::errorOccured()
{
    int state = m_state;
    if (state != Prepared && state != Running && state != Paused)
        return;
    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDefaultOutputDevice, &changeListener);
    try {
        restoreOutput();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "ZELCapture: restoring the default output failed: %s\n", e.what());
    }
    m_state = Errored;
    PortAudioInput::errorOccured();
}

unsigned long SystemAudioInput::framesBefore(double time, const PaStreamCallbackTimeInfo* timeInfo,
                                            unsigned long frameCount)
{
    // The buffer's frames end at the callback's time. Its input ADC time is
    // not used: a host API that gathers a buffer from several of its periods
    // (JACK) gives the time of the last period's first frame.
    const double bufferStart = timeInfo->currentTime - double(frameCount) / kSampleRate;
    const double frames = std::round((time - bufferStart) * kSampleRate);
    if (frames <= 0.0)
        return 0;
    return frames >= double(frameCount) ? frameCount : static_cast<unsigned long>(frames);
}

void SystemAudioInput::recordSilenceOfLostBuffers(const PaStreamCallbackTimeInfo* timeInfo, unsigned long frameCount,
                                                  unsigned long statusFlags, RecordData* data)
{
    const double recordedUntil = data->recordedUntil.load();
    if (recordedUntil <= 0.0)
        return;
    // Sound the host lost (an overrun) would move all that follows earlier
    // against the screen: its place is kept with silence, up to kMaxLostSeconds.
    const double lost = timeInfo->currentTime - double(frameCount) / kSampleRate - recordedUntil;
    if (lost * kSampleRate < double(frameCount) / 4.0)
        return; // the callbacks' times jitter by far less than this
    unsigned long frames = static_cast<unsigned long>(std::round(std::min(lost, kMaxLostSeconds) * kSampleRate));
    while (frames > 0) {
        const unsigned long n = std::min(frames, kSilenceFrames);
        record(kSilence, nullptr, n, timeInfo, statusFlags, data);
        frames -= n;
    }
}

int SystemAudioInput::recordCallback(const void* input, void* output, unsigned long frameCount,
                                     const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                                     void* userData)
{
    auto* data = static_cast<RecordData*>(userData);
    if (statusFlags)
        warnCallbackError();
    if (data->capturing && input && frameCount > 0) {
        // A buffer holds up to a buffer of sound from before a resume or
        // after the stop was asked for: only the frames in between are
        // recorded, so the sound's segments begin and end with the screen's.
        unsigned long first = 0, end = frameCount;
        if (timeInfo) {
            const double from = data->recordFrom.load();
            const double until = data->recordUntil.load();
            if (from > 0.0)
                first = framesBefore(from, timeInfo, frameCount);
            if (until > 0.0)
                end = framesBefore(until, timeInfo, frameCount);
        }
        if (end > first) {
            if (timeInfo)
                recordSilenceOfLostBuffers(timeInfo, frameCount, statusFlags, data);
            record(static_cast<const unsigned char*>(input) + first * data->bytesPerFrame, output, end - first,
                   timeInfo, statusFlags, data);
        }
        data->recordedUntil = timeInfo ? timeInfo->currentTime : 0.0;
    } else {
        data->recordedUntil = 0.0;
    }
    if (output) {
        size_t bytes = size_t(frameCount) * kChannels * sizeof(float);
        if (input)
            std::memcpy(output, input, bytes);
        else
            std::memset(output, 0, bytes);
    }
    return paContinue;
}

} // namespace ZELCapture
