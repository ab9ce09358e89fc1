// The device table behind the Core Audio calls, its listeners and the
// notification thread that runs them.
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/coreaudio/CoreAudio.h"
#include "platform/coreaudio/DefaultOutputRecord.h"
#include "platform/coreaudio/JackWatch.h"

namespace {

using platform::coreaudio::JackPorts;
using platform::coreaudio::JackWatch;

struct Device {
    AudioDeviceID id;
    std::string uid; // host API kind and device name: "jack:Soundflower"
    std::string name;
    bool jack;
    int inputs;
    int outputs;
    bool alive;
};

struct HardwareListener {
    uint64_t token;
    AudioHardwarePropertyID property;
    AudioHardwarePropertyListenerProc proc;
    void* clientData;
};

struct DeviceListener {
    uint64_t token;
    AudioDeviceID device;
    uint32_t channel;
    bool isInput;
    AudioDevicePropertyID property;
    AudioDevicePropertyListenerProc proc;
    void* clientData;
};

// One change to report: the listeners registered when it happened, by token,
// each called only if it is still registered when its turn comes.
struct Event {
    bool hardware;
    AudioDeviceID device;
    uint32_t property;
    std::vector<uint64_t> tokens;
};

std::string kindOf(PaHostApiTypeId type)
{
    switch (type) {
    case paJACK: return "jack";
    case paALSA: return "alsa";
    case paOSS: return "oss";
    default: return "api" + std::to_string(int(type));
    }
}

class Hardware {
public:
    static Hardware& instance()
    {
        // Never destroyed: the notification thread may run until the process ends.
        static Hardware* hardware = new Hardware();
        return *hardware;
    }

    // Reads PortAudio's device list again (not on the notification thread,
    // which must not call PortAudio while the caller's thread may) and the
    // JACK clients. False when PortAudio cannot be initialised.
    bool refresh()
    {
        if (onNotificationThread()) {
            applyJack();
            return true;
        }
        std::vector<Device> found;
        int defaultOutput = -1;
        int defaultInput = -1;
        {
            std::lock_guard<std::mutex> pa(m_portAudioMutex);
            if (Pa_Initialize() != paNoError)
                return false;
            int n = Pa_GetDeviceCount();
            for (int i = 0; i < n; ++i) {
                const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
                const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
                if (!info || !api) {
                    found.push_back(Device{0, "unknown:" + std::to_string(i), "", false, 0, 0, false});
                    continue;
                }
                found.push_back(Device{0, kindOf(api->type) + ":" + info->name, info->name, api->type == paJACK,
                                       info->maxInputChannels, info->maxOutputChannels, true});
            }
            defaultOutput = Pa_GetDefaultOutputDevice();
            defaultInput = Pa_GetDefaultInputDevice();
            Pa_Terminate();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto const& [uid, entry] : m_captureDevices)
                found.push_back(Device{0, uid, entry.first, false, entry.second, 0, true});
            for (Device& d : found) {
                // A device keeps its id, and its liveness, while PortAudio lists
                // it under the same UID (PortAudio keeps listing a device that
                // left until it starts afresh).
                auto same = std::find_if(m_devices.begin(), m_devices.end(),
                                         [&](Device const& old) { return old.uid == d.uid; });
                d.id = same != m_devices.end() ? same->id : m_nextId++;
                if (same != m_devices.end() && d.jack)
                    d.alive = same->alive;
            }
            bool listChanged = false;
            for (Device const& old : m_devices) {
                bool kept = std::any_of(found.begin(), found.end(), [&](Device const& d) { return d.id == old.id; });
                if (!kept && old.alive) {
                    listChanged = true;
                    queueDeviceLocked(old.id, kAudioDevicePropertyDeviceIsAlive);
                }
            }
            m_devices = std::move(found);
            if (listChanged)
                queueHardwareLocked(kAudioHardwarePropertyDevices);
            m_portAudioDefaultOutput = defaultOutput;
            m_portAudioDefaultInput = defaultInput;
        }
        applyJack();
        return true;
    }

    // A JACK device is alive while its client has audio ports on the server;
    // queues the listeners of what changed.
    void applyJack()
    {
        bool anyJack = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Device const& d : m_devices)
                anyJack = anyJack || d.jack;
        }
        if (!anyJack)
            return;
        startWatching();
        std::map<std::string, JackPorts> clients = JackWatch::instance().clients();
        std::lock_guard<std::mutex> lock(m_mutex);
        bool listChanged = false;
        for (Device& d : m_devices) {
            if (!d.jack)
                continue;
            auto it = clients.find(d.name);
            bool present = it != clients.end() && it->second.capture + it->second.playback > 0;
            if (present == d.alive)
                continue;
            d.alive = present;
            listChanged = true;
            if (!present)
                queueDeviceLocked(d.id, kAudioDevicePropertyDeviceIsAlive);
        }
        if (listChanged)
            queueHardwareLocked(kAudioHardwarePropertyDevices);
    }

    std::vector<AudioDeviceID> aliveIds()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<AudioDeviceID> ids;
        for (Device const& d : m_devices)
            if (d.alive)
                ids.push_back(d.id);
        return ids;
    }

    bool device(AudioDeviceID id, Device* out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Device const& d : m_devices)
            if (d.id == id) {
                *out = d;
                return true;
            }
        return false;
    }

    // The record's device when it is here, alive and can play; else PortAudio's default output.
    AudioDeviceID defaultOutput()
    {
        std::string uid = platform::coreaudio::readDefaultOutputUid();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Device const& d : m_devices)
            if (!uid.empty() && d.uid == uid && d.alive && d.outputs > 0)
                return d.id;
        return playableAt(m_portAudioDefaultOutput, false);
    }

    AudioDeviceID defaultInput()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return playableAt(m_portAudioDefaultInput, true);
    }

    OSStatus setDefaultOutput(AudioDeviceID id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](Device const& d) { return d.id == id; });
        if (it == m_devices.end() || !it->alive || it->outputs <= 0)
            return kAudioHardwareBadDeviceError;
        if (!platform::coreaudio::writeDefaultOutputUid(it->uid))
            return kAudioHardwareUnspecifiedError;
        m_seenDefaultOutputUid = it->uid;
        queueHardwareLocked(kAudioHardwarePropertyDefaultOutputDevice);
        return kAudioHardwareNoError;
    }

    AudioDeviceID deviceForUid(std::string const& uid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Device const& d : m_devices)
            if (d.uid == uid && d.alive)
                return d.id;
        return kAudioDeviceUnknown;
    }

    // Volumes: one scalar per device, side and element, 1 until set.
    float volume(AudioDeviceID id, uint32_t channel, bool isInput)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return volumeLocked(id, channel, isInput);
    }

    float volumeLocked(AudioDeviceID id, uint32_t channel, bool isInput) const
    {
        auto it = m_volumes.find(volumeKey(id, channel, isInput));
        return it == m_volumes.end() ? 1.0f : it->second;
    }

    void setVolume(AudioDeviceID id, uint32_t channel, bool isInput, float value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_volumes[volumeKey(id, channel, isInput)] = std::clamp(value, 0.0f, 1.0f);
    }

    void addHardwareListener(AudioHardwarePropertyID property, AudioHardwarePropertyListenerProc proc, void* client)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (property == kAudioHardwarePropertyDefaultOutputDevice && !hasDefaultOutputListenerLocked())
            m_seenDefaultOutputUid = platform::coreaudio::readDefaultOutputUid();
        m_hardwareListeners.push_back(HardwareListener{m_nextToken++, property, proc, client});
        startThreadLocked();
        m_wake.notify_all();
    }

    void removeHardwareListener(AudioHardwarePropertyID property, AudioHardwarePropertyListenerProc proc)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<uint64_t> removed;
        std::erase_if(m_hardwareListeners, [&](HardwareListener const& l) {
            bool match = l.property == property && l.proc == proc;
            if (match)
                removed.push_back(l.token);
            return match;
        });
        waitForLocked(lock, removed);
    }

    OSStatus addDeviceListener(DeviceListener listener)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::none_of(m_devices.begin(), m_devices.end(),
                         [&](Device const& d) { return d.id == listener.device; }))
            return kAudioHardwareBadDeviceError;
        listener.token = m_nextToken++;
        m_deviceListeners.push_back(listener);
        startThreadLocked();
        return kAudioHardwareNoError;
    }

    void removeDeviceListener(AudioDeviceID device, uint32_t channel, bool isInput, AudioDevicePropertyID property,
                              AudioDevicePropertyListenerProc proc)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<uint64_t> removed;
        std::erase_if(m_deviceListeners, [&](DeviceListener const& l) {
            bool match = l.device == device && l.channel == channel && l.isInput == isInput
                && l.property == property && l.proc == proc;
            if (match)
                removed.push_back(l.token);
            return match;
        });
        waitForLocked(lock, removed);
    }

    float inputGain(std::string const& uid, uint32_t channel)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Device const& d : m_devices)
            if (d.uid == uid)
                return volumeLocked(d.id, 0, true) * volumeLocked(d.id, channel, true);
        return 1.0f;
    }

    void setCaptureDevice(std::string const& uid, std::string const& name, int inputs, bool present)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (present)
            m_captureDevices[uid] = {name, inputs};
        else
            m_captureDevices.erase(uid);
    }

    bool onNotificationThread() { return std::this_thread::get_id() == m_threadId.load(); }

    void waitForIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (onNotificationThread())
            return;
        m_idle.wait(lock, [&] { return m_inFlight == 0; });
    }

private:
    Hardware() = default;

    static uint64_t volumeKey(AudioDeviceID id, uint32_t channel, bool isInput)
    {
        return (uint64_t(id) << 33) | (uint64_t(isInput) << 32) | channel;
    }

    AudioDeviceID playableAt(int index, bool input)
    {
        if (index < 0 || size_t(index) >= m_devices.size())
            return kAudioDeviceUnknown;
        Device const& d = m_devices[size_t(index)];
        return d.alive && (input ? d.inputs : d.outputs) > 0 ? d.id : kAudioDeviceUnknown;
    }

    bool hasDefaultOutputListenerLocked() const
    {
        return std::any_of(m_hardwareListeners.begin(), m_hardwareListeners.end(), [](HardwareListener const& l) {
            return l.property == kAudioHardwarePropertyDefaultOutputDevice;
        });
    }

    void startWatching()
    {
        std::call_once(m_watchOnce, [this] {
            JackWatch::instance().setChangeCall([this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_jackChanged = true;
                m_wake.notify_all();
            });
            std::lock_guard<std::mutex> lock(m_mutex);
            startThreadLocked();
        });
    }

    void queueHardwareLocked(uint32_t property)
    {
        Event e{true, kAudioDeviceUnknown, property, {}};
        for (HardwareListener const& l : m_hardwareListeners)
            if (l.property == property)
                e.tokens.push_back(l.token);
        if (e.tokens.empty())
            return;
        m_events.push_back(std::move(e));
        startThreadLocked();
        m_wake.notify_all();
    }

    void queueDeviceLocked(AudioDeviceID device, uint32_t property)
    {
        Event e{false, device, property, {}};
        for (DeviceListener const& l : m_deviceListeners)
            if (l.device == device && l.property == property)
                e.tokens.push_back(l.token);
        if (e.tokens.empty())
            return;
        m_events.push_back(std::move(e));
        startThreadLocked();
        m_wake.notify_all();
    }

    void waitForLocked(std::unique_lock<std::mutex>& lock, std::vector<uint64_t> const& tokens)
    {
        if (onNotificationThread())
            return; // a listener removing itself (or another): that call ends after us
        m_idle.wait(lock, [&] {
            return std::find(tokens.begin(), tokens.end(), m_inFlight) == tokens.end();
        });
    }

    void startThreadLocked()
    {
        if (m_threadStarted)
            return;
        m_threadStarted = true;
        std::thread thread([this] { notificationLoop(); });
        m_threadId = thread.get_id();
        thread.detach();
    }

    void notificationLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_jackChanged) {
                m_jackChanged = false;
                lock.unlock();
                applyJack();
                lock.lock();
                continue;
            }
            if (!m_events.empty()) {
                Event e = std::move(m_events.front());
                m_events.pop_front();
                for (uint64_t token : e.tokens)
                    callLocked(lock, e, token);
                continue;
            }
            if (hasDefaultOutputListenerLocked()) {
                // Other processes change the record: look at it ten times a second.
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
                if (m_events.empty() && !m_jackChanged && hasDefaultOutputListenerLocked()) {
                    lock.unlock();
                    std::string uid = platform::coreaudio::readDefaultOutputUid();
                    lock.lock();
                    if (uid != m_seenDefaultOutputUid) {
                        m_seenDefaultOutputUid = uid;
                        queueHardwareLocked(kAudioHardwarePropertyDefaultOutputDevice);
                    }
                }
            } else {
                m_wake.wait(lock);
            }
        }
    }

    // Calls one listener of `e` if it is still registered; an exception out of
    // a listener is reported here, at the edge of our thread.
    void callLocked(std::unique_lock<std::mutex>& lock, Event const& e, uint64_t token)
    {
        HardwareListener hardware{};
        DeviceListener device{};
        bool found = false;
        if (e.hardware) {
            for (HardwareListener const& l : m_hardwareListeners)
                if (l.token == token) {
                    hardware = l;
                    found = true;
                }
        } else {
            for (DeviceListener const& l : m_deviceListeners)
                if (l.token == token) {
                    device = l;
                    found = true;
                }
        }
        if (!found)
            return;
        m_inFlight = token;
        lock.unlock();
        try {
            if (e.hardware)
                hardware.proc(e.property, hardware.clientData);
            else
                device.proc(e.device, device.channel, device.isInput, e.property, device.clientData);
        } catch (std::exception const& ex) {
            std::fprintf(stderr, "ZELCapture: an audio hardware listener failed: %s\n", ex.what());
        } catch (...) {
            std::fprintf(stderr, "ZELCapture: an audio hardware listener failed\n");
        }
        lock.lock();
        m_inFlight = 0;
        m_idle.notify_all();
    }

    std::mutex m_mutex; // everything below
    std::mutex m_portAudioMutex; // this layer's own PortAudio calls, one at a time
    std::vector<Device> m_devices; // in PortAudio's order
    AudioDeviceID m_nextId = 0x100;
    int m_portAudioDefaultOutput = -1;
    int m_portAudioDefaultInput = -1;
    std::map<uint64_t, float> m_volumes;
    std::map<std::string, std::pair<std::string, int>> m_captureDevices; // uid -> name, input channels
    std::vector<HardwareListener> m_hardwareListeners;
    std::vector<DeviceListener> m_deviceListeners;
    uint64_t m_nextToken = 1;
    std::deque<Event> m_events;
    bool m_jackChanged = false;
    std::string m_seenDefaultOutputUid;
    bool m_threadStarted = false;
    std::atomic<std::thread::id> m_threadId{};
    uint64_t m_inFlight = 0;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::once_flag m_watchOnce;
};

template <class T>
OSStatus answer(T const& value, uint32_t* ioSize, void* out)
{
    if (!ioSize || !out || *ioSize < sizeof(T))
        return kAudioHardwareBadPropertySizeError;
    std::memcpy(out, &value, sizeof(T));
    *ioSize = sizeof(T);
    return kAudioHardwareNoError;
}

// The size of a device property's value; 0 for one the device does not have.
uint32_t devicePropertySize(Device const& d, uint32_t channel, bool isInput, AudioDevicePropertyID id, bool* writable)
{
    *writable = false;
    int channels = isInput ? d.inputs : d.outputs;
    switch (id) {
    case kAudioDevicePropertyDeviceUID: return sizeof(CFStringRef);
    case kAudioDevicePropertyDeviceName: return uint32_t(d.name.size() + 1);
    case kAudioDevicePropertyDeviceIsAlive: return sizeof(uint32_t);
    case kAudioDevicePropertyVolumeScalar:
        if (channels <= 0 || channel > uint32_t(channels))
            return 0;
        *writable = true;
        return sizeof(float);
    case kAudioDevicePropertyPreferredChannelsForStereo: return channels > 0 ? 2 * sizeof(uint32_t) : 0;
    default: return 0;
    }
}

} // namespace

OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID id, uint32_t* outSize, Boolean* outWritable)
{
    Hardware& hw = Hardware::instance();
    uint32_t size = 0;
    bool writable = false;
    switch (id) {
    case kAudioHardwarePropertyDevices:
        if (!hw.refresh())
            return kAudioHardwareNotRunningError;
        size = uint32_t(hw.aliveIds().size() * sizeof(AudioDeviceID));
        break;
    case kAudioHardwarePropertyDefaultOutputDevice:
        size = sizeof(AudioDeviceID);
        writable = true;
        break;
    case kAudioHardwarePropertyDefaultInputDevice: size = sizeof(AudioDeviceID); break;
    case kAudioHardwarePropertyDeviceForUID: size = sizeof(AudioValueTranslation); break;
    default: return kAudioHardwareUnknownPropertyError;
    }
    if (outSize)
        *outSize = size;
    if (outWritable)
        *outWritable = writable;
    return kAudioHardwareNoError;
}

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID id, uint32_t* ioSize, void* outData)
{
    Hardware& hw = Hardware::instance();
    if (!ioSize || !outData)
        return kAudioHardwareBadPropertySizeError;
    switch (id) {
    case kAudioHardwarePropertyDevices: {
        if (!hw.refresh())
            return kAudioHardwareNotRunningError;
        std::vector<AudioDeviceID> ids = hw.aliveIds();
        // Like the original: as many ids as fit, and the size used.
        size_t fit = std::min<size_t>(ids.size(), *ioSize / sizeof(AudioDeviceID));
        std::memcpy(outData, ids.data(), fit * sizeof(AudioDeviceID));
        *ioSize = uint32_t(fit * sizeof(AudioDeviceID));
        return kAudioHardwareNoError;
    }
    case kAudioHardwarePropertyDefaultOutputDevice:
        if (!hw.refresh())
            return kAudioHardwareNotRunningError;
        return answer(hw.defaultOutput(), ioSize, outData);
    case kAudioHardwarePropertyDefaultInputDevice:
        if (!hw.refresh())
            return kAudioHardwareNotRunningError;
        return answer(hw.defaultInput(), ioSize, outData);
    case kAudioHardwarePropertyDeviceForUID: {
        if (*ioSize < sizeof(AudioValueTranslation))
            return kAudioHardwareBadPropertySizeError;
        auto* t = static_cast<AudioValueTranslation*>(outData);
        if (!t->mInputData || t->mInputDataSize < sizeof(CFStringRef) || !t->mOutputData
            || t->mOutputDataSize < sizeof(AudioDeviceID))
            return kAudioHardwareBadPropertySizeError;
        CFStringRef uid = *static_cast<CFStringRef*>(t->mInputData);
        char buffer[1024];
        if (!uid || !CFStringGetCString(uid, buffer, sizeof buffer, kCFStringEncodingUTF8))
            return kAudioHardwareIllegalOperationError;
        if (!hw.refresh())
            return kAudioHardwareNotRunningError;
        AudioDeviceID device = hw.deviceForUid(buffer);
        std::memcpy(t->mOutputData, &device, sizeof device);
        t->mOutputDataSize = sizeof device;
        return device == kAudioDeviceUnknown ? kAudioHardwareBadDeviceError : kAudioHardwareNoError;
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus AudioHardwareSetProperty(AudioHardwarePropertyID id, uint32_t size, const void* data)
{
    if (id != kAudioHardwarePropertyDefaultOutputDevice)
        return id == kAudioHardwarePropertyDevices || id == kAudioHardwarePropertyDefaultInputDevice
                || id == kAudioHardwarePropertyDeviceForUID
            ? kAudioHardwareIllegalOperationError
            : kAudioHardwareUnknownPropertyError;
    if (!data || size != sizeof(AudioDeviceID))
        return kAudioHardwareBadPropertySizeError;
    Hardware& hw = Hardware::instance();
    if (!hw.refresh())
        return kAudioHardwareNotRunningError;
    AudioDeviceID device;
    std::memcpy(&device, data, sizeof device);
    return hw.setDefaultOutput(device);
}

OSStatus AudioHardwareAddPropertyListener(AudioHardwarePropertyID id, AudioHardwarePropertyListenerProc proc,
                                          void* clientData)
{
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    if (id != kAudioHardwarePropertyDevices && id != kAudioHardwarePropertyDefaultOutputDevice
        && id != kAudioHardwarePropertyDefaultInputDevice)
        return kAudioHardwareUnknownPropertyError;
    Hardware& hw = Hardware::instance();
    hw.refresh(); // so the device list this listener watches is being watched
    hw.addHardwareListener(id, proc, clientData);
    return kAudioHardwareNoError;
}

void platform::coreaudio::waitForListenerCalls() { Hardware::instance().waitForIdle(); }

void platform::coreaudio::addCaptureDevice(std::string const& uid, std::string const& name, int inputs)
{
    Hardware::instance().setCaptureDevice(uid, name, inputs, true);
}

void platform::coreaudio::removeCaptureDevice(std::string const& uid)
{
    Hardware::instance().setCaptureDevice(uid, "", 0, false);
}

float platform::coreaudio::captureDeviceInputGain(std::string const& uid, uint32_t channel)
{
    return Hardware::instance().inputGain(uid, channel);
}

OSStatus AudioHardwareRemovePropertyListener(AudioHardwarePropertyID id, AudioHardwarePropertyListenerProc proc)
{
    Hardware::instance().removeHardwareListener(id, proc);
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID device, uint32_t channel, Boolean isInput, AudioDevicePropertyID id,
                                    uint32_t* outSize, Boolean* outWritable)
{
    Device d;
    if (!Hardware::instance().device(device, &d))
        return kAudioHardwareBadDeviceError;
    bool writable = false;
    uint32_t size = devicePropertySize(d, channel, isInput, id, &writable);
    if (size == 0)
        return kAudioHardwareUnknownPropertyError;
    if (outSize)
        *outSize = size;
    if (outWritable)
        *outWritable = writable;
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceGetProperty(AudioDeviceID device, uint32_t channel, Boolean isInput, AudioDevicePropertyID id,
                                uint32_t* ioSize, void* outData)
{
    Hardware& hw = Hardware::instance();
    Device d;
    if (!hw.device(device, &d))
        return kAudioHardwareBadDeviceError;
    bool writable = false;
    uint32_t size = devicePropertySize(d, channel, isInput, id, &writable);
    if (size == 0)
        return kAudioHardwareUnknownPropertyError;
    if (!ioSize || !outData || *ioSize < size)
        return kAudioHardwareBadPropertySizeError;
    switch (id) {
    case kAudioDevicePropertyDeviceUID:
        return answer(CFStringCreateWithCString(nullptr, d.uid.c_str(), kCFStringEncodingUTF8), ioSize, outData);
    case kAudioDevicePropertyDeviceName:
        std::memcpy(outData, d.name.c_str(), size);
        *ioSize = size;
        return kAudioHardwareNoError;
    case kAudioDevicePropertyDeviceIsAlive: return answer(uint32_t(d.alive ? 1 : 0), ioSize, outData);
    case kAudioDevicePropertyVolumeScalar: return answer(hw.volume(device, channel, isInput), ioSize, outData);
    case kAudioDevicePropertyPreferredChannelsForStereo: {
        int channels = isInput ? d.inputs : d.outputs;
        uint32_t pair[2] = {1, channels > 1 ? 2u : 1u};
        return answer(pair, ioSize, outData);
    }
    default: return kAudioHardwareUnknownPropertyError;
    }
}

OSStatus AudioDeviceSetProperty(AudioDeviceID device, const AudioTimeStamp*, uint32_t channel, Boolean isInput,
                                AudioDevicePropertyID id, uint32_t size, const void* data)
{
    Hardware& hw = Hardware::instance();
    Device d;
    if (!hw.device(device, &d))
        return kAudioHardwareBadDeviceError;
    bool writable = false;
    uint32_t expected = devicePropertySize(d, channel, isInput, id, &writable);
    if (expected == 0)
        return kAudioHardwareUnknownPropertyError;
    if (!writable)
        return kAudioHardwareIllegalOperationError;
    if (!data || size != expected)
        return kAudioHardwareBadPropertySizeError;
    float value;
    std::memcpy(&value, data, sizeof value);
    hw.setVolume(device, channel, isInput, value);
    return kAudioHardwareNoError;
}

OSStatus AudioDeviceAddPropertyListener(AudioDeviceID device, uint32_t channel, Boolean isInput,
                                        AudioDevicePropertyID id, AudioDevicePropertyListenerProc proc,
                                        void* clientData)
{
    if (!proc)
        return kAudioHardwareIllegalOperationError;
    return Hardware::instance().addDeviceListener(
        DeviceListener{0, device, channel, isInput != 0, id, proc, clientData});
}

OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID device, uint32_t channel, Boolean isInput,
                                           AudioDevicePropertyID id, AudioDevicePropertyListenerProc proc)
{
    Hardware::instance().removeDeviceListener(device, channel, isInput != 0, id, proc);
    return kAudioHardwareNoError;
}
