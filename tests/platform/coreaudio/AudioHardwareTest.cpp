// The Core Audio layer on a private JACK server with the project's test
// clients as devices: the list in PortAudio's order, UIDs, the default output
// shared with other processes, liveness and list listeners, volumes.
#include <gtest/gtest.h>

#include <portaudio.h>

#include <atomic>
#include <stdexcept>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/coreaudio/CoreAudio.h"
#include "support/JackKit.h"
#include "support/TestSupport.h"

namespace {

using zeltest::ChildProcess;
using zeltest::jackTool;

std::vector<AudioDeviceID> devices()
{
    uint32_t size = 0;
    EXPECT_EQ(0, AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr));
    std::vector<AudioDeviceID> ids(size / sizeof(AudioDeviceID) + 4);
    size = uint32_t(ids.size() * sizeof(AudioDeviceID));
    EXPECT_EQ(0, AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, ids.data()));
    ids.resize(size / sizeof(AudioDeviceID));
    return ids;
}

std::string uidOf(AudioDeviceID id)
{
    CFStringRef uid = nullptr;
    uint32_t size = sizeof uid;
    if (AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid) != 0 || !uid)
        return {};
    char text[256] = {};
    CFStringGetCString(uid, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(uid);
    return text;
}

AudioDeviceID deviceWithUid(std::string const& uid)
{
    for (AudioDeviceID id : devices())
        if (uidOf(id) == uid)
            return id;
    return kAudioDeviceUnknown;
}

AudioDeviceID defaultOutput()
{
    AudioDeviceID id = kAudioDeviceUnknown;
    uint32_t size = sizeof id;
    EXPECT_EQ(0, AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &id));
    return id;
}

OSStatus setDefaultOutput(AudioDeviceID id)
{
    return AudioHardwareSetProperty(kAudioHardwarePropertyDefaultOutputDevice, sizeof id, &id);
}

template <class Predicate>
bool eventually(Predicate p, double seconds = 5)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!p()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class AudioHardwareTest : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_JACK_SERVER(); }

    std::unique_ptr<ChildProcess> startClient(std::vector<std::string> argv)
    {
        auto child = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(child->waitReady()) << argv[0];
        return child;
    }
};

TEST_F(AudioHardwareTest, ListsPortAudiosDevicesInItsOrderWithTheirUids)
{
    auto loopBack = startClient({jackTool("zel_jack_loopback"), "--name", "Soundflower"});
    auto mic = startClient({jackTool("zel_jack_mic"), "--name", "TestMic"});

    ASSERT_EQ(paNoError, Pa_Initialize());
    std::vector<std::string> portAudioNames;
    for (int i = 0; i < Pa_GetDeviceCount(); ++i)
        portAudioNames.push_back(Pa_GetDeviceInfo(i)->name);
    std::vector<AudioDeviceID> ids = devices();
    ASSERT_EQ(portAudioNames.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ("jack:" + portAudioNames[i], uidOf(ids[i]));
        char name[256] = {};
        uint32_t size = sizeof name;
        ASSERT_EQ(0, AudioDeviceGetProperty(ids[i], 0, false, kAudioDevicePropertyDeviceName, &size, name));
        EXPECT_EQ(portAudioNames[i], name);
        uint32_t alive = 0;
        size = sizeof alive;
        ASSERT_EQ(0, AudioDeviceGetProperty(ids[i], 0, true, kAudioDevicePropertyDeviceIsAlive, &size, &alive));
        EXPECT_EQ(1u, alive);
    }
    Pa_Terminate();
    EXPECT_NE(kAudioDeviceUnknown, deviceWithUid("jack:Soundflower"));
    EXPECT_NE(kAudioDeviceUnknown, deviceWithUid("jack:TestMic"));
    EXPECT_NE(kAudioDeviceUnknown, deviceWithUid("jack:system"));

    // 'duid' translates a UID into the same device.
    CFStringRef uid = CFStringCreateWithCString(nullptr, "jack:TestMic", kCFStringEncodingUTF8);
    AudioDeviceID found = kAudioDeviceUnknown;
    AudioValueTranslation t{&uid, sizeof uid, &found, sizeof found};
    uint32_t size = sizeof t;
    EXPECT_EQ(0, AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &t));
    EXPECT_EQ(deviceWithUid("jack:TestMic"), found);
    CFRelease(uid);

    EXPECT_EQ(kAudioHardwareBadDeviceError, AudioDeviceGetProperty(12345, 0, false, kAudioDevicePropertyDeviceUID,
                                                                   &size, &found));
}

OSStatus countCall(AudioHardwarePropertyID, void* client)
{
    ++*static_cast<std::atomic<int>*>(client);
    return 0;
}

TEST_F(AudioHardwareTest, DefaultOutputIsSharedWithOtherProcessesAndReportedToListeners)
{
    auto loopBack = startClient({jackTool("zel_jack_loopback"), "--name", "Soundflower"});
    auto speakers = startClient({jackTool("zel_jack_loopback"), "--name", "Speakers"});
    AudioDeviceID system = deviceWithUid("jack:system");
    AudioDeviceID soundflower = deviceWithUid("jack:Soundflower");
    AudioDeviceID mic = kAudioDeviceUnknown;
    // Until anyone chooses one, the default output is PortAudio's.
    EXPECT_EQ(system, defaultOutput());

    std::atomic<int> changes{0};
    ASSERT_EQ(0, AudioHardwareAddPropertyListener(kAudioHardwarePropertyDefaultOutputDevice, &countCall, &changes));
    ASSERT_EQ(0, setDefaultOutput(soundflower));
    EXPECT_EQ(soundflower, defaultOutput());
    EXPECT_TRUE(eventually([&] { return changes == 1; }));

    // Another process plays into the default output: it finds the same device.
    zeltest::TempDir dir;
    ASSERT_EQ(0, zeltest::run({"sox", "-n", "-r", "44100", "-c", "2", dir.file("beep.wav"), "synth", "0.1", "sine",
                               "1000"})
                     .exitCode);
    auto result = zeltest::run({jackTool("zel_jack_play"), dir.file("beep.wav")});
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("playing into Soundflower")) << result.output;

    // A change made by another process reaches the listener too.
    ASSERT_EQ(0, setDefaultOutput(system));
    EXPECT_TRUE(eventually([&] { return changes == 2; }));
    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDefaultOutputDevice, &countCall);
    ASSERT_EQ(0, setDefaultOutput(soundflower));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(2, changes.load()) << "a removed listener is not called";

    // A device that cannot play, or none, cannot be the default.
    auto micProcess = startClient({jackTool("zel_jack_mic"), "--name", "TestMic"});
    mic = deviceWithUid("jack:TestMic");
    ASSERT_NE(kAudioDeviceUnknown, mic);
    EXPECT_EQ(kAudioHardwareBadDeviceError, setDefaultOutput(mic));
    EXPECT_EQ(kAudioHardwareBadDeviceError, setDefaultOutput(kAudioDeviceUnknown));
    EXPECT_EQ(soundflower, defaultOutput());

    // When the chosen device leaves, the default falls back to PortAudio's.
    loopBack->stop();
    EXPECT_TRUE(eventually([&] { return deviceWithUid("jack:Soundflower") == kAudioDeviceUnknown; }));
    EXPECT_EQ(system, defaultOutput());
}

struct Watch {
    std::atomic<int> listChanges{0};
    std::atomic<int> deaths{0};
    std::atomic<AudioDeviceID> dead{0};
};

OSStatus listChanged(AudioHardwarePropertyID, void* client)
{
    ++static_cast<Watch*>(client)->listChanges;
    return 0;
}

OSStatus deviceDied(AudioDeviceID device, uint32_t, Boolean, AudioDevicePropertyID property, void* client)
{
    auto* watch = static_cast<Watch*>(client);
    if (property == kAudioDevicePropertyDeviceIsAlive) {
        watch->dead = device;
        ++watch->deaths;
    }
    return 0;
}

TEST_F(AudioHardwareTest, DeviceLeavingTheServerShrinksTheListAndIsNoLongerAlive)
{
    auto mic = startClient({jackTool("zel_jack_mic"), "--name", "TestMic"});
    auto other = startClient({jackTool("zel_jack_mic"), "--name", "OtherMic"});
    size_t before = devices().size();
    AudioDeviceID id = deviceWithUid("jack:TestMic");
    AudioDeviceID otherId = deviceWithUid("jack:OtherMic");
    ASSERT_NE(kAudioDeviceUnknown, id);
    Watch watch;
    ASSERT_EQ(0, AudioHardwareAddPropertyListener(kAudioHardwarePropertyDevices, &listChanged, &watch));
    ASSERT_EQ(0, AudioDeviceAddPropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceDied, &watch));
    ASSERT_EQ(0, AudioDeviceAddPropertyListener(otherId, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceDied,
                                                &watch));

    mic->stop();
    ASSERT_TRUE(eventually([&] { return watch.deaths == 1; }));
    EXPECT_EQ(id, watch.dead.load());
    EXPECT_TRUE(eventually([&] { return watch.listChanges >= 1; }));
    EXPECT_EQ(before - 1, devices().size());
    // Not alive, or (once PortAudio no longer lists it) no device at all.
    uint32_t alive = 1;
    uint32_t size = sizeof alive;
    OSStatus err = AudioDeviceGetProperty(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &size, &alive);
    EXPECT_TRUE(err == kAudioHardwareBadDeviceError || (err == 0 && alive == 0)) << err;

    AudioHardwareRemovePropertyListener(kAudioHardwarePropertyDevices, &listChanged);
    AudioDeviceRemovePropertyListener(otherId, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceDied);
    other->stop();
    EXPECT_TRUE(eventually([&] { return deviceWithUid("jack:OtherMic") == kAudioDeviceUnknown; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1, watch.deaths.load()) << "removed listeners are not called";
    AudioDeviceRemovePropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceDied);
}

OSStatus removeItself(AudioDeviceID device, uint32_t channel, Boolean isInput, AudioDevicePropertyID property,
                      void* client)
{
    // Inside a listener, removing itself must not wait for itself.
    AudioDeviceRemovePropertyListener(device, channel, isInput, property, &removeItself);
    ++*static_cast<std::atomic<int>*>(client);
    return 0;
}

TEST_F(AudioHardwareTest, ListenerMayRemoveItselfWhileItRuns)
{
    auto mic = startClient({jackTool("zel_jack_mic"), "--name", "TestMic"});
    AudioDeviceID id = deviceWithUid("jack:TestMic");
    std::atomic<int> calls{0};
    ASSERT_EQ(0, AudioDeviceAddPropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &removeItself, &calls));
    mic->stop();
    EXPECT_TRUE(eventually([&] { return calls == 1; }));
}

OSStatus throwingListener(AudioDeviceID, uint32_t, Boolean, AudioDevicePropertyID, void*)
{
    throw std::runtime_error("a listener that fails");
}

TEST_F(AudioHardwareTest, AListenerThatThrowsIsReportedAndTheOthersStillRun)
{
    auto mic = startClient({jackTool("zel_jack_mic"), "--name", "TestMic"});
    AudioDeviceID id = deviceWithUid("jack:TestMic");
    Watch watch;
    ASSERT_EQ(0, AudioDeviceAddPropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &throwingListener,
                                                nullptr));
    ASSERT_EQ(0, AudioDeviceAddPropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceDied, &watch));
    testing::internal::CaptureStderr();
    mic->stop();
    bool called = eventually([&] { return watch.deaths == 1; });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(called);
    EXPECT_NE(std::string::npos, err.find("a listener that fails")) << err;
    AudioDeviceRemovePropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &throwingListener);
    AudioDeviceRemovePropertyListener(id, 0, true, kAudioDevicePropertyDeviceIsAlive, &deviceDied);
}

TEST_F(AudioHardwareTest, VolumesPerElementWithAWritableMasterAndStereoChannels)
{
    auto mic = startClient({jackTool("zel_jack_mic"), "--name", "TestMic"});
    AudioDeviceID id = deviceWithUid("jack:TestMic");
    uint32_t size = 0;
    Boolean writable = false;
    ASSERT_EQ(0, AudioDeviceGetPropertyInfo(id, 0, true, kAudioDevicePropertyVolumeScalar, &size, &writable));
    EXPECT_EQ(4u, size);
    EXPECT_TRUE(writable);
    float volume = 0;
    size = sizeof volume;
    ASSERT_EQ(0, AudioDeviceGetProperty(id, 0, true, kAudioDevicePropertyVolumeScalar, &size, &volume));
    EXPECT_FLOAT_EQ(1.0f, volume);
    float half = 0.5f;
    ASSERT_EQ(0, AudioDeviceSetProperty(id, nullptr, 0, true, kAudioDevicePropertyVolumeScalar, sizeof half, &half));
    ASSERT_EQ(0, AudioDeviceGetProperty(id, 0, true, kAudioDevicePropertyVolumeScalar, &size, &volume));
    EXPECT_FLOAT_EQ(0.5f, volume);
    float tooLoud = 3.0f;
    ASSERT_EQ(0, AudioDeviceSetProperty(id, nullptr, 2, true, kAudioDevicePropertyVolumeScalar, 4, &tooLoud));
    ASSERT_EQ(0, AudioDeviceGetProperty(id, 2, true, kAudioDevicePropertyVolumeScalar, &size, &volume));
    EXPECT_FLOAT_EQ(1.0f, volume);
    uint32_t pair[2] = {};
    size = sizeof pair;
    ASSERT_EQ(0, AudioDeviceGetProperty(id, 0, true, kAudioDevicePropertyPreferredChannelsForStereo, &size, pair));
    EXPECT_EQ(1u, pair[0]);
    EXPECT_EQ(2u, pair[1]);
    // The microphone has no output side, and no third input channel.
    EXPECT_EQ(kAudioHardwareUnknownPropertyError,
              AudioDeviceGetPropertyInfo(id, 0, false, kAudioDevicePropertyVolumeScalar, &size, &writable));
    EXPECT_EQ(kAudioHardwareUnknownPropertyError,
              AudioDeviceGetPropertyInfo(id, 3, true, kAudioDevicePropertyVolumeScalar, &size, &writable));
}

} // namespace
