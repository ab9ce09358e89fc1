// The microphone input: one sound input device recorded through PortAudio as
// 32-bit float frames, delivered in chunks to the input's AudioCaptureHandler
// by a write thread of its own.
//
// The Recorder's thread calls the capture operations. PortAudio's callback
// thread fills the ring; the write thread calls audioEvent; the Core Audio
// notification thread reports a shrinking device list ("%deviceRemoved") and
// the recorded device dying, which runs the failure path there: the input
// stops itself, enters state 4 and notifies its error observers. After that,
// pause, unpause and stop do nothing. A handler failure on the write thread
// takes the same path. PortAudio stays initialised from construction to
// destruction; destroying a running input stops it first.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "ZELCapture/AudioInput.h"

struct SoundDescription;
struct PaStreamCallbackTimeInfo;
typedef void PaStream;
class AudioWriteThread;
class DataBuffer;

namespace ZELCapture {

class PortAudioInput : public AudioInput {
public:
    // What the callback is given: the ring, the write thread's wake-up, and
    // whether the callback records (the system-audio callback reads it).
    struct RecordData {
        DataBuffer* buffer;
        pthread_mutex_t mutex;
        pthread_cond_t condition;
        std::atomic<bool> capturing;
        unsigned int bytesPerFrame;
        // Stream time (Pa_GetStreamTime) of the last resume: input frames
        // captured before it belong to the pause and are not recorded.
        std::atomic<double> recordFrom{0.0};
        // Stream time of the stop (0 until then): frames captured after it are not recorded.
        std::atomic<double> recordUntil{0.0};
        // Stream time where the last recorded buffer ended, 0 while not
        // recording; the callback's thread writes it.
        std::atomic<double> recordedUntil{0.0};
    };

    // The device with this Core Audio UID; a 0 in a number means the device's
    // default. Throws SetupException ("invalid rtaudio device id", "device
    // doesn't have any input channels", "unable to create sound description",
    // or a buffer setting that breaks its condition).
    PortAudioInput(const char* uid, unsigned int channels, unsigned int sampleRate, unsigned int bitsPerSample,
                   unsigned int formatId);
    // A PortAudio device index, every format value at the device's default; no UID.
    explicit PortAudioInput(unsigned int deviceIndex);
    ~PortAudioInput() override;

    static bool isValidDevice(const char* uid);
    static bool isValidDevice(unsigned int deviceIndex);
    static int defaultInputDevice();
    int deviceID() const { return m_deviceIndex; }

    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    int state() const override { return m_state; }
    std::string name() const override { return "PortAudioInput"; }
    // The key under which the audio handlers meter this input's level.
    std::string getUid() const override { return m_uid; }

    // The failure path: stops the stream and the write thread, enters state 4
    // and notifies the error observers, once, on the calling thread (the Core
    // Audio notification thread, or the write thread after a handler failure).
    // Does nothing unless the input is prepared, running or paused.
    virtual void errorOccured();

    struct DeviceWatch {
        std::atomic<int> deviceCount{0};
        std::atomic<bool> deviceRemoved{false};
    };

    // Appends a callback's input frames to the ring and wakes the write thread.
    // Real-time safe: one copy under the ring's mutex, one signal.
    static void record(const void* input, void* output, unsigned long frameCount,
                       const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, RecordData* data);

protected:
    // An input on a device index at a fixed sample rate (0: the device's).
    PortAudioInput(unsigned int deviceIndex, unsigned int sampleRate);

    void initSetup();
    void setupSizes();
    void validateDeviceID(unsigned int deviceIndex);
    void genSoundDescriptionHandle(unsigned int deviceIndex, SoundDescription**& out);
    void addAudioPropertyListeners();
    void removeAudioPropertyListeners();
    void closeStream();
    // Hands the write thread the handler; throws ZELException without one.
    void giveWriteThreadHandler();
    // The PortAudio error `err` as a SetupException.
    [[noreturn]] static void throwPortAudioError(const char* what, int err);

    static int recordCallback(const void* input, void* output, unsigned long frameCount,
                              const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* userData);

    int m_deviceIndex;
    PaStream* m_stream;
    SoundDescription** m_soundDescription;
    RecordData* m_recordData;
    AudioWriteThread* m_writeThread;
    std::atomic<int> m_state;
    std::atomic<bool> m_listenersInstalled;
    DeviceWatch* m_deviceWatch;
    std::string m_uid;
    unsigned int m_framesPerCallback;
    unsigned int m_dataBufferSize;
    unsigned int m_writeBufferSize;
    uint32_t m_watchedDevice;

    // Guards the stream and the write thread's start between the caller's
    // thread and the failure path.
    std::mutex m_controlMutex;
    bool m_writeThreadStarted;
    std::atomic<bool> m_failing;   // a failure path has begun; later ones return
    std::atomic<bool> m_stopping;  // stopCapture is tearing down

private:
    // PortAudio started, then the device found and the input set up.
    void construct(std::function<unsigned int()> const& deviceIndexOf);
    void releaseResources();
    // Stops and closes the stream, stops the write thread and joins it unless
    // on it; under m_controlMutex.
    void closeAllLocked();
    bool m_portAudioInitialized;
};

} // namespace ZELCapture
