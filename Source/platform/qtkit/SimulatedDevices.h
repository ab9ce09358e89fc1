// Simulated capture devices, scripted by tests (no camera is reachable on
// this machine): a pattern camera whose frames carry their sequence number
// (SimulatedPattern.h), and a microphone with a tone or a ramp whose
// presentation times can jump (gaps, overlaps). Both can stall, disconnect,
// report run-time errors, refuse to open and refuse to join a session.
//
// A device runs on a thread of its own in real time, or, scripted as
// manual, delivers only when the test calls deliver...(), on the test's
// thread. Devices are listed by the simulated device provider, which is
// present from the start with one camera (kDefaultCameraID) and one
// microphone (kDefaultMicrophoneID) at their default scripts.
//
// A listed device with sound is also listed by the Core Audio layer under
// its unique ID: its input volumes there scale the sound it delivers.
//
// Thread-safe. A device object lives as long as someone holds it; removing
// it from the list does not end a stream that is open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/qtkit/DeviceProvider.h"

namespace platform::qtkit {

// Nothing is delivered for `seconds` after item `after` (counted from 1).
struct SimulatedStall {
    uint64_t after;
    double seconds;
};

struct SimulatedSoundScript {
    double sampleRate = 44100;
    uint32_t channels = 2;
    enum class Sample { Float32, Int16 } sample = Sample::Float32;
    bool interleaved = true;
    // Tone: a sine of `toneHz` on every channel. Ramp: a saw rising by
    // 2 * amplitude / rampFrames per frame from -amplitude, restarting every
    // `rampFrames` frames; odd channels carry it negated.
    enum class Signal { Tone, Ramp } signal = Signal::Tone;
    double toneHz = 440;
    double amplitude = 0.5;
    uint32_t rampFrames = 1000;
    uint32_t bufferFrames = 1024;
    // From buffer `beforeBuffer` (counted from 0) on, presentation times move
    // by `seconds`: above 0 a gap, below 0 an overlap.
    struct TimeJump {
        uint64_t beforeBuffer;
        double seconds;
    };
    std::vector<TimeJump> jumps;
};

struct SimulatedCameraScript {
    std::string uniqueID = "ZELSimulatedCamera";
    std::string name = "Simulated Camera";
    int width = 640;
    int height = 480;
    double frameRate = 30;
    OSType pixelFormat = kCVPixelFormatType_32BGRA;
    // Also a sound device (muxed), delivering `sound` along with the frames.
    bool muxed = false;
    SimulatedSoundScript sound;
    bool manual = false;
    std::vector<SimulatedStall> stalls; // after frame n
    uint64_t disconnectAfter = 0;       // frames; 0: never
    uint64_t runtimeErrorAfter = 0;     // frames; 0: never
    long runtimeErrorCode = 1204;       // QTErrorMediaChanged
    std::string runtimeErrorText = "The device's media changed.";
    bool refuseOpen = false;    // open fails: in use by another application
    bool refuseSession = false; // its input cannot join a session
};

struct SimulatedMicrophoneScript {
    std::string uniqueID = "ZELSimulatedMicrophone";
    std::string name = "Simulated Microphone";
    SimulatedSoundScript sound;
    bool manual = false;
    std::vector<SimulatedStall> stalls; // after buffer n: the lost time shows as a gap
    uint64_t disconnectAfter = 0;       // buffers; 0: never
    uint64_t runtimeErrorAfter = 0;
    long runtimeErrorCode = 1204;
    std::string runtimeErrorText = "The device's media changed.";
    bool refuseOpen = false;
    bool refuseSession = false;
};

// What both kinds of device share: the stream, its thread and the scripted failures.
class SimulatedDevice {
public:
    virtual ~SimulatedDevice();
    SimulatedDevice(SimulatedDevice const&) = delete;
    SimulatedDevice& operator=(SimulatedDevice const&) = delete;

    virtual DeviceInfo info() const = 0;
    std::string uniqueID() const { return info().uniqueID; }
    bool isConnected() const { return m_connected.load(); }
    // Whether a session is taking its media now.
    bool isRunning() const;

    // Now, from the calling thread: the stream ends and the layer posts
    // QTCaptureDeviceWasDisconnectedNotification. False when not running.
    bool disconnect();
    // Listed as connected again (it can be opened again).
    void reconnect();
    // Now, from the calling thread: the session posts
    // QTCaptureSessionRuntimeErrorNotification. False when not running.
    bool raiseRuntimeError(long code, std::string const& text);

    // For the provider.
    bool start(StreamSink* sink);
    void stop();
    virtual bool refusesOpen() const = 0;
    virtual bool refusesSession() const = 0;

protected:
    SimulatedDevice() = default;
    // Runs `deliver` with the sink on the calling thread, one delivery at a
    // time; false when not running.
    template <class F>
    bool withSink(F&& deliver);
    // The thread's loop; ends when it returns or the device stops.
    virtual void run() = 0;
    virtual bool manual() const = 0;
    // The real-time thread sleeps until `deadline`; false when told to stop.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    // After item n: the scripted disconnection and run-time error.
    bool afterItem(uint64_t n, uint64_t disconnectAfter, uint64_t errorAfter, long code, std::string const& text);

private:
    bool deviceLostLocked(StreamSink* sink);

    mutable std::mutex m_mutex; // the sink and the running state
    std::condition_variable m_wake;
    std::mutex m_deliveryMutex; // held through each call to the sink
    StreamSink* m_sink = nullptr;
    bool m_running = false;
    std::thread m_thread;
    std::thread::id m_delivering; // the thread inside a sink call now, if any
    std::atomic<bool> m_connected{true};
};

class SimulatedCamera : public SimulatedDevice {
public:
    explicit SimulatedCamera(SimulatedCameraScript script);
    ~SimulatedCamera() override;
    DeviceInfo info() const override;
    SimulatedCameraScript script() const;

    // A manual camera: the next frame (and for a muxed one, one sound
    // buffer) now, on the calling thread. False when not running.
    bool deliverFrame();
    // Frames delivered so far over the device's life; the next frame carries this number.
    uint64_t framesDelivered() const { return m_frames.load(); }

    bool refusesOpen() const override { return m_script.refuseOpen; }
    bool refusesSession() const override { return m_script.refuseSession; }

protected:
    void run() override;
    bool manual() const override { return m_script.manual; }

private:
    class Sound;
    bool deliverOneFrame(double elapsedSeconds);

    const SimulatedCameraScript m_script;
    std::atomic<uint64_t> m_frames{0};
    std::unique_ptr<Sound> m_sound;
};

class SimulatedMicrophone : public SimulatedDevice {
public:
    explicit SimulatedMicrophone(SimulatedMicrophoneScript script);
    ~SimulatedMicrophone() override;
    DeviceInfo info() const override;
    SimulatedMicrophoneScript script() const;

    // A manual microphone: the next buffer now, with its scripted
    // presentation time. False when not running.
    bool deliverBuffer();
    // The next buffer, presented at `presentationTime` (on the sample rate's
    // scale) and lasting `frames` frames (0: the script's buffer size).
    bool deliverBufferAt(QTTime presentationTime, uint32_t frames = 0);
    uint64_t buffersDelivered() const { return m_buffers.load(); }

    bool refusesOpen() const override { return m_script.refuseOpen; }
    bool refusesSession() const override { return m_script.refuseSession; }

protected:
    void run() override;
    bool manual() const override { return m_script.manual; }

private:
    class Generator;
    bool deliverOne(bool explicitTime, QTTime presentationTime, uint32_t frames);

    const SimulatedMicrophoneScript m_script;
    std::atomic<uint64_t> m_buffers{0};
    std::unique_ptr<Generator> m_generator;
};

class SimulatedDevices {
public:
    static constexpr const char* kDefaultCameraID = "ZELSimulatedCamera";
    static constexpr const char* kDefaultMicrophoneID = "ZELSimulatedMicrophone";

    // Lists a device under its script's unique ID, replacing one listed under it.
    static std::shared_ptr<SimulatedCamera> addCamera(SimulatedCameraScript script);
    static std::shared_ptr<SimulatedMicrophone> addMicrophone(SimulatedMicrophoneScript script);
    static void remove(std::string const& uniqueID);
    // The listed device, or null.
    static std::shared_ptr<SimulatedDevice> device(std::string const& uniqueID);
    static std::shared_ptr<SimulatedCamera> camera(std::string const& uniqueID);
    static std::shared_ptr<SimulatedMicrophone> microphone(std::string const& uniqueID);
    // Back to the two default devices alone.
    static void reset();
};

// The provider that lists the simulated devices.
std::shared_ptr<DeviceProvider> simulatedDeviceProvider();

} // namespace platform::qtkit
