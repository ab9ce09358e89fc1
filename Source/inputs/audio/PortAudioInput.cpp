#include "inputs/audio/PortAudioInput.h"

#include <portaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/Settings.h"
#include "core/foundation/ZELAssert.h"
#include "inputs/audio/AudioWriteThread.h"
#include "inputs/audio/DataBuffer.h"
#include "platform/coreaudio/CoreAudio.h"
#include "platform/quicktime/Sound.h"

namespace ZELCapture {

namespace {

constexpr double kSuggestedLatency = 0.1;

// The Core Audio device list, with room for `room` ids; as many as it holds.
std::vector<AudioDeviceID> coreAudioDevices(int room)
{
    std::vector<AudioDeviceID> ids(size_t(std::max(room, 0)));
    uint32_t size = uint32_t(ids.size() * sizeof(AudioDeviceID));
    if (ids.empty() || AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, ids.data()) != 0)
        return {};
    ids.resize(size / sizeof(AudioDeviceID));
    return ids;
}

int coreAudioDeviceCount()
{
    uint32_t size = 0;
    if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) != 0)
        return 0;
    return int(size / sizeof(AudioDeviceID));
}

bool hasUid(AudioDeviceID id, const char* uid)
{
    CFStringRef deviceUid = nullptr;
    uint32_t size = sizeof deviceUid;
    if (!uid || AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyDeviceUID, &size, &deviceUid) != 0
        || !deviceUid)
        return false;
    char text[256] = {};
    bool converted = CFStringGetCString(deviceUid, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(deviceUid);
    return converted && std::strcmp(text, uid) == 0;
}

// The Core Audio device with this UID, 0 for none.
AudioDeviceID coreAudioDeviceWithUid(const char* uid, int room)
{
    for (AudioDeviceID id : coreAudioDevices(room))
        if (hasUid(id, uid))
            return id;
    return 0;
}

// A device that left while PortAudio was kept started moves the later ones
// up the Core Audio list, but not in PortAudio's: the position found is
// checked against PortAudio's name for it, and the name looked for otherwise.
int portAudioIndexOf(AudioDeviceID id, int position, int n)
{
    char name[256] = {};
    uint32_t size = sizeof name;
    if (AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyDeviceName, &size, name) != 0)
        return position;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(position);
    if (info && info->name && std::strcmp(info->name, name) == 0)
        return position;
    for (int i = 0; i < n; ++i) {
        info = Pa_GetDeviceInfo(i);
        if (info && info->name && std::strcmp(info->name, name) == 0)
            return i;
    }
    return position;
}

// The PortAudio index of the device with this UID: the device count when no
// device has it, -1 when PortAudio does not start.
int deviceForName(const char* uid)
{
    if (Pa_Initialize() != paNoError)
        return -1;
    int n = Pa_GetDeviceCount();
    ZEL_ASSERT(n >= 0);
    std::vector<AudioDeviceID> ids = coreAudioDevices(n);
    int i = 0;
    for (; i < n; ++i) {
        if (size_t(i) >= ids.size()) {
            i = n; // a shorter Core Audio list: no id left to compare
            break;
        }
        if (hasUid(ids[size_t(i)], uid)) {
            i = portAudioIndexOf(ids[size_t(i)], i, n);
            break;
        }
    }
    Pa_Terminate();
    return i;
}

// The device list shrank: the host hears of it; the later stop aborts the stream.
OSStatus devicesChanged(AudioHardwarePropertyID, void* clientData)
{
    auto* watch = static_cast<PortAudioInput::DeviceWatch*>(clientData);
    int count = coreAudioDeviceCount();
    if (count < watch->deviceCount) {
        std::fputs("%deviceRemoved\n", stdout);
        std::fflush(stdout);
        watch->deviceRemoved = true;
    }
    watch->deviceCount = count;
    return 0;
}

OSStatus deviceListener(AudioDeviceID, uint32_t, Boolean, AudioDevicePropertyID property, void* clientData)
{
    std::fputs("ahhhhh device listener! what is this!?\n", stdout);
    std::fflush(stdout);
    if (property == kAudioDevicePropertyDeviceIsAlive)
        static_cast<PortAudioInput*>(clientData)->errorOccured();
    return 0;
}

// A buffer setting that breaks `condition`.
[[noreturn]] void badSetting(const char* condition)
{
    throw SetupException(std::string("invalid audio buffer settings: ") + condition, 0);
}

unsigned int positiveSetting(const char* key, int defaultValue, const char* condition)
{
    int value = Settings::instance()->value(std::string(key), defaultValue);
    if (value <= 0)
        badSetting(condition);
    return unsigned(value);
}

} // namespace

PortAudioInput::PortAudioInput(const char* uid, unsigned int channels, unsigned int sampleRate,
                               unsigned int bitsPerSample, unsigned int formatId)
    : AudioInput(channels, sampleRate, bitsPerSample, formatId), m_deviceIndex(-1), m_stream(nullptr),
      m_soundDescription(nullptr), m_recordData(nullptr), m_writeThread(nullptr), m_state(Stopped),
      m_listenersInstalled(false), m_deviceWatch(nullptr), m_uid(uid ? uid : ""), m_framesPerCallback(0),
      m_dataBufferSize(0), m_writeBufferSize(0), m_watchedDevice(0), m_writeThreadStarted(false), m_failing(false),
      m_stopping(false), m_portAudioInitialized(false)
{
    construct([uid] {
        int index = deviceForName(uid);
        return index < 0 ? std::numeric_limits<unsigned>::max() : unsigned(index);
    });
}

PortAudioInput::PortAudioInput(unsigned int deviceIndex) : PortAudioInput(deviceIndex, 0u) {}

PortAudioInput::PortAudioInput(unsigned int deviceIndex, unsigned int sampleRate)
    : AudioInput(0, sampleRate, 0, 0), m_deviceIndex(-1), m_stream(nullptr), m_soundDescription(nullptr),
      m_recordData(nullptr), m_writeThread(nullptr), m_state(Stopped), m_listenersInstalled(false),
      m_deviceWatch(nullptr), m_framesPerCallback(0), m_dataBufferSize(0), m_writeBufferSize(0),
      m_watchedDevice(0), m_writeThreadStarted(false), m_failing(false), m_stopping(false),
      m_portAudioInitialized(false)
{
    construct([deviceIndex] { return deviceIndex; });
}

void PortAudioInput::construct(std::function<unsigned int()> const& deviceIndexOf)
{
    m_deviceWatch = new DeviceWatch();
    PaError err = Pa_Initialize();
    if (err != paNoError) {
        delete m_deviceWatch;
        throw SetupException(std::string("unable to initialise PortAudio: ") + Pa_GetErrorText(err), err);
    }
    m_portAudioInitialized = true;
    try {
        unsigned int deviceIndex = deviceIndexOf();
        validateDeviceID(deviceIndex);
        m_deviceIndex = int(deviceIndex);
        initSetup();
    } catch (...) {
        // No destructor runs for an object that was never made.
        releaseResources();
        throw;
    }
}

PortAudioInput::~PortAudioInput()
{
    int state = m_state;
    if (state == Prepared || state == Running || state == Paused) {
        // Destroyed without a stop: stop, so no stream or thread outlives us.
        try {
            PortAudioInput::stopCapture();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "ZELCapture: stopping a sound input at its end failed: %s\n", e.what());
        }
    }
    releaseResources();
}

void PortAudioInput::releaseResources()
{
    removeAudioPropertyListeners();
    // A device-removed call may have taken the listeners away from inside
    // itself and still be telling the observers: it must end before we do.
    platform::coreaudio::waitForListenerCalls();
    if (m_writeThread) {
        m_writeThread->stop();
        m_writeThread->join(); // one that ended itself after a failure
        ZEL_ASSERT(!m_writeThread->isRunning());
    }
    if (m_stream) {
        Pa_AbortStream(m_stream);
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }
    delete m_writeThread;
    m_writeThread = nullptr;
    if (m_recordData) {
        delete m_recordData->buffer;
        pthread_mutex_destroy(&m_recordData->mutex);
        pthread_cond_destroy(&m_recordData->condition);
        delete m_recordData;
        m_recordData = nullptr;
    }
    if (m_soundDescription) {
        DisposeHandle(reinterpret_cast<Handle>(m_soundDescription));
        m_soundDescription = nullptr;
    }
    delete m_deviceWatch;
    m_deviceWatch = nullptr;
    if (m_portAudioInitialized) {
        Pa_Terminate();
        m_portAudioInitialized = false;
    }
}

bool PortAudioInput::isValidDevice(const char* uid)
{
    int index = deviceForName(uid);
    return index >= 0 && isValidDevice(unsigned(index));
}

bool PortAudioInput::isValidDevice(unsigned int deviceIndex)
{
    if (Pa_Initialize() != paNoError)
        return false;
    int n = Pa_GetDeviceCount();
    bool valid = n > 0 && deviceIndex < unsigned(n) && Pa_GetDeviceInfo(PaDeviceIndex(deviceIndex))
        && Pa_GetDeviceInfo(PaDeviceIndex(deviceIndex))->maxInputChannels > 0;
    Pa_Terminate();
    return valid;
}

int PortAudioInput::defaultInputDevice()
{
    if (Pa_Initialize() != paNoError)
        return paNoDevice;
    int device = Pa_GetDefaultInputDevice();
    Pa_Terminate();
    return device;
}

void PortAudioInput::initSetup()
{
    setupSizes();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(m_deviceIndex);
    unsigned deviceChannels = unsigned(info->maxInputChannels);
    if (m_channels == 0 || m_channels > deviceChannels)
        m_channels = deviceChannels;
    if (m_sampleRate == 0)
        m_sampleRate = unsigned(std::clamp(info->defaultSampleRate, 0.0, 4294967295.0));
    if (m_bitsPerSample == 0)
        m_bitsPerSample = 32;
    if (m_formatId == 0)
        m_formatId = FOUR_CHAR_CODE("lpcm");

    // The settings checks need the frame size, so they come before anything
    // is allocated on the strength of them.
    unsigned bytesPerFrame = m_channels * 4;
    if (m_dataBufferSize % m_framesPerCallback != 0)
        badSetting("m_dataBufferSize % m_framesPerCallback == 0");
    if (m_writeBufferSize % m_framesPerCallback != 0)
        badSetting("m_writeBufferSize % m_framesPerCallback == 0");
    // A ring smaller than two callbacks overflows at once; a write size below
    // one frame delivers nothing and spins.
    if (uint64_t(m_dataBufferSize) < 2ull * m_framesPerCallback * bytesPerFrame)
        badSetting("m_dataBufferSize >= 2 * m_framesPerCallback * bytesPerFrame");
    if (m_writeBufferSize < bytesPerFrame)
        badSetting("m_writeBufferSize >= bytesPerFrame");

    genSoundDescriptionHandle(unsigned(m_deviceIndex), m_soundDescription);

    m_recordData = new RecordData();
    m_recordData->buffer = nullptr;
    m_recordData->capturing = true;
    m_recordData->bytesPerFrame = bytesPerFrame;
    pthread_mutex_init(&m_recordData->mutex, nullptr);
    pthread_cond_init(&m_recordData->condition, nullptr);
    // Whole frames, so an overflow drops whole frames.
    m_recordData->buffer = new DataBuffer(m_dataBufferSize / bytesPerFrame * bytesPerFrame);
    m_writeThread = new AudioWriteThread(m_recordData->buffer, &m_recordData->mutex, &m_recordData->condition,
                                         m_writeBufferSize, m_soundDescription, nullptr, this, bytesPerFrame);
    m_writeThread->setFailureCall([this](std::string const&) { errorOccured(); });
    m_listenersInstalled = false;
    m_watchedDevice = 0;
}

void PortAudioInput::setupSizes()
{
    m_framesPerCallback = positiveSetting("rtAudioFramesPerCallback", 2048, "m_framesPerCallback > 0");
    m_dataBufferSize = positiveSetting("rtAudioDataBufferSize", 4096000, "m_dataBufferSize > 0");
    m_writeBufferSize = positiveSetting("rtAudioWriteBufferSize", 2048000, "m_writeBufferSize > 0");
}

void PortAudioInput::validateDeviceID(unsigned int deviceIndex)
{
    int n = Pa_GetDeviceCount();
    if (n < 0 || deviceIndex >= unsigned(n))
        throw SetupException("invalid rtaudio device id", 0);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(PaDeviceIndex(deviceIndex));
    if (!info || info->maxInputChannels <= 0)
        throw SetupException("device doesn't have any input channels", 0);
}

void PortAudioInput::genSoundDescriptionHandle(unsigned int deviceIndex, SoundDescription**& out)
{
    ZEL_ASSERT(deviceIndex < unsigned(Pa_GetDeviceCount()));
    // The stream delivers 32-bit floats whatever bit depth was asked for, and
    // the description says so.
    AudioStreamBasicDescription format{};
    format.mSampleRate = double(m_sampleRate);
    format.mFormatID = m_formatId;
    format.mFormatFlags = kAudioFormatFlagIsFloat;
    format.mBytesPerPacket = m_channels * 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = m_channels * 4;
    format.mChannelsPerFrame = m_channels;
    format.mBitsPerChannel = 32;
    format.mReserved = 0;
    AudioChannelLayout layout{};
    layout.mChannelLayoutTag = m_channels == 1 ? kAudioChannelLayoutTag_Mono : kAudioChannelLayoutTag_Stereo;
    layout.mChannelBitmap = 0;
    layout.mNumberChannelDescriptions = 0;
    // Only one and two channels have a layout here; more go without one.
    bool hasLayout = m_channels == 1 || m_channels == 2;
    SoundDescriptionHandle handle = nullptr;
    OSStatus err = QTSoundDescriptionCreate(&format, hasLayout ? &layout : nullptr, hasLayout ? 32 : 0, nullptr, 0,
                                            kQTSoundDescriptionKind_Movie_Version2, &handle);
    if (err != noErr || !handle)
        throw SetupException("unable to create sound description", 0);
    out = handle;
}

void PortAudioInput::throwPortAudioError(const char* what, int err)
{
    throw SetupException(std::string(what) + ": " + Pa_GetErrorText(PaError(err)), err);
}

void PortAudioInput::giveWriteThreadHandler()
{
    if (!m_captureHandler)
        throw ZELException("PortAudioInput has no capture handler");
    m_writeThread->setCaptureHandler(m_captureHandler);
}

void PortAudioInput::prepareCapture()
{
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        int state = m_state;
        if (state != Stopped && state != Errored)
            return;
        m_writeThread->join(); // one that ended itself after a failure
        giveWriteThreadHandler();
        PaStreamParameters input{};
        input.device = m_deviceIndex;
        input.channelCount = int(m_channels);
        input.sampleFormat = paFloat32;
        input.suggestedLatency = kSuggestedLatency;
        input.hostApiSpecificStreamInfo = nullptr;
        PaError err = Pa_OpenStream(&m_stream, &input, nullptr, double(m_sampleRate), m_framesPerCallback, paNoFlag,
                                    &PortAudioInput::recordCallback, m_recordData);
        if (err != paNoError) {
            m_stream = nullptr;
            throwPortAudioError("unable to open the sound input stream", err);
        }
        m_failing = false;
        m_deviceWatch->deviceRemoved = false;
        m_state = Prepared;
    }
    addAudioPropertyListeners();
}

void PortAudioInput::startCapture()
{
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        if (m_state != Prepared)
            return;
        PaError err = Pa_StartStream(m_stream);
        if (err != paNoError)
            throwPortAudioError("unable to start the sound input stream", err);
        m_writeThread->start();
        m_writeThreadStarted = true;
        m_state = Running;
    }
    m_deviceWatch->deviceCount = coreAudioDeviceCount();
    m_deviceWatch->deviceRemoved = false;
}

void PortAudioInput::pauseCapture()
{
    std::lock_guard<std::mutex> lock(m_controlMutex);
    if (m_state != Running)
        return;
    // The write thread goes on delivering what is buffered.
    PaError err = Pa_StopStream(m_stream);
    if (err != paNoError)
        throwPortAudioError("unable to pause the sound input stream", err);
    m_state = Paused;
}

void PortAudioInput::unpauseCapture()
{
    std::lock_guard<std::mutex> lock(m_controlMutex);
    if (m_state != Paused)
        return;
    PaError err = Pa_StartStream(m_stream);
    if (err != paNoError)
        throwPortAudioError("unable to resume the sound input stream", err);
    m_state = Running;
}

void PortAudioInput::stopCapture()
{
    int state = m_state;
    if (state == Stopped || state == Errored)
        return;
    m_stopping = true;
    // First, so a failure path in flight on the notification thread ends
    // before the stop goes on (and the stop then finds the input failed).
    removeAudioPropertyListeners();
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        state = m_state;
        if (state == Stopped || state == Errored) {
            m_stopping = false;
            return;
        }
        if (m_stream) {
            PaError err = m_deviceWatch->deviceRemoved ? Pa_AbortStream(m_stream)
                : Pa_IsStreamStopped(m_stream) == 1   ? paNoError
                                                      : Pa_StopStream(m_stream);
            if (err != paNoError)
                std::fprintf(stderr, "ZELCapture: stopping the sound stream failed: %s\n", Pa_GetErrorText(err));
            closeStream();
        }
        if (m_writeThreadStarted)
            m_writeThread->stop();
    }
    // Outside the lock: the write thread's failure path may still need it
    // while the ring drains.
    m_writeThread->join();
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        m_writeThreadStarted = false;
        m_state = Stopped;
    }
    m_stopping = false;
}

void PortAudioInput::errorOccured()
{
    if (m_failing.exchange(true))
        return;
    std::fputs("PortAudioInput::errorOccured()\n", stdout);
    std::fflush(stdout);
    removeAudioPropertyListeners();
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        int state = m_state;
        if (state != Prepared && state != Running && state != Paused) {
            m_failing = false;
            return;
        }
        if (m_stream) {
            if (Pa_IsStreamStopped(m_stream) != 1)
                Pa_AbortStream(m_stream);
            closeStream();
        }
        if (m_writeThreadStarted) {
            m_writeThread->stop();
            // A failure on the write thread itself: it ends when this returns,
            // and is joined at the next prepare or at destruction.
            join = !m_writeThread->isCurrentThread();
        }
    }
    if (join)
        m_writeThread->join();
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        m_writeThreadStarted = false;
        m_state = Errored;
    }
    // A stop under way answers the host itself.
    if (!m_stopping)
        notify();
}

void PortAudioInput::addAudioPropertyListeners()
{
    std::vector<AudioDeviceID> ids = coreAudioDevices(Pa_GetDeviceCount());
    m_watchedDevice = m_deviceIndex >= 0 && size_t(m_deviceIndex) < ids.size() ? ids[size_t(m_deviceIndex)] : 0;
    // By its UID where it has one: the position may have moved since (see portAudioIndexOf).
    if (!m_uid.empty())
        m_watchedDevice = coreAudioDeviceWithUid(m_uid.c_str(), Pa_GetDeviceCount());
    AudioHardwareAddPropertyListener(kAudioHardwarePropertyDevices, &devicesChanged, m_deviceWatch);
    if (m_watchedDevice)
        AudioDeviceAddPropertyListener(m_watchedDevice, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceListener,
                                       this);
    m_listenersInstalled = true;
}

void PortAudioInput::removeAudioPropertyListeners()
{
    if (!m_listenersInstalled.exchange(false))
        return;
    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDevices, &devicesChanged);
    if (m_watchedDevice)
        AudioDeviceRemovePropertyListener(m_watchedDevice, 0, true, kAudioDevicePropertyDeviceIsAlive,
                                          &deviceListener);
}

void PortAudioInput::closeStream()
{
    if (!m_stream)
        return;
    if (Pa_IsStreamActive(m_stream) == 1) {
        // Its stop failed: end it the hard way rather than leave it running.
        Pa_AbortStream(m_stream);
    }
    PaError err = Pa_CloseStream(m_stream);
    if (err != paNoError)
        std::fprintf(stderr, "ZELCapture: closing the sound stream failed: %s\n", Pa_GetErrorText(err));
    m_stream = nullptr;
}

int PortAudioInput::recordCallback(const void* input, void* output, unsigned long frameCount,
                                   const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags,
                                   void* userData)
{
    record(input, output, frameCount, timeInfo, statusFlags, static_cast<RecordData*>(userData));
    return paContinue;
}

void PortAudioInput::record(const void* input, void*, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                            unsigned long, RecordData* data)
{
    if (!input || frameCount == 0)
        return;
    auto* bytes = static_cast<const unsigned char*>(input);
    unsigned long n = frameCount * data->bytesPerFrame;
    unsigned long room = data->buffer->capacity() / data->bytesPerFrame * data->bytesPerFrame;
    if (n > room) {
        // More than the ring holds at once: the newest frames win.
        bytes += n - room;
        n = room;
    }
    data->buffer->writeData(bytes, unsigned(n));
    pthread_cond_signal(&data->condition);
}

} // namespace ZELCapture
