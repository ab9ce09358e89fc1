// The microphone input on a private JACK server, recording the project's test
// microphone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include <portaudio.h>

#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "core/FakeMedia.h"
#include "inputs/audio/AudioTestKit.h"
#include "inputs/audio/PortAudioInput.h"
#include "platform/quicktime/Sound.h"
#include "support/JackKit.h"
#include "support/Retained.h"
#include "support/ScopedSettings.h"

namespace {

using ZELCapture::PortAudioInput;
using zeltest::ChildProcess;
using zeltest::jackTool;
using zeltest::KeepingAudioHandler;
using zeltest::Retained;

template <class Predicate>
bool eventually(Predicate p, double seconds = 10)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!p()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

AudioStreamBasicDescription formatOf(SoundDescription** description)
{
    AudioStreamBasicDescription f{};
    uint32_t used = 0;
    EXPECT_EQ(noErr, QTSoundDescriptionGetProperty(description, kQTPropertyClass_SoundDescription,
                                                   kQTSoundDescriptionPropertyID_AudioStreamBasicDescription,
                                                   sizeof f, &f, &used));
    return f;
}

// The layout tag of the description's 'chan' extension, 0 without one.
uint32_t layoutTagOf(SoundDescription** description)
{
    auto* base = reinterpret_cast<const uint8_t*>(*description);
    size_t size = size_t((*description)->descSize);
    auto be32 = [&](size_t at) {
        return uint32_t(base[at]) << 24 | uint32_t(base[at + 1]) << 16 | uint32_t(base[at + 2]) << 8 | base[at + 3];
    };
    for (size_t at = sizeof(SoundDescriptionV2); at + 20 <= size; at += be32(at)) {
        if (be32(at + 4) == FOUR_CHAR_CODE("chan"))
            return be32(at + 12);
        if (be32(at) < 8)
            break;
    }
    return 0;
}

class PortAudioInputTest : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_JACK_SERVER(); }

    void startMic(std::string name = "TestMic", std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {jackTool("zel_jack_mic"), "--name", name};
        argv.insert(argv.end(), extra.begin(), extra.end());
        mic = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(mic->waitReady());
    }

    std::unique_ptr<ChildProcess> mic;
};

TEST_F(PortAudioInputTest, UnknownDeviceIsRefused)
{
    startMic();
    EXPECT_FALSE(PortAudioInput::isValidDevice("jack:NoSuchMic"));
    EXPECT_TRUE(PortAudioInput::isValidDevice("jack:TestMic"));
    try {
        PortAudioInput input("jack:NoSuchMic", 0, 0, 0, 0);
        FAIL() << "made an input on a device that is not there";
    } catch (SetupException const& e) {
        EXPECT_STREQ("invalid rtaudio device id, errCode = 0", e.what());
    }
    EXPECT_FALSE(PortAudioInput::isValidDevice(9999u));
}

TEST_F(PortAudioInputTest, FormatDefaultsComeFromTheDeviceAndTheDescriptionSaysFloat)
{
    startMic();
    struct Case {
        unsigned channels, rate, bits;
        unsigned wantChannels, wantRate;
        uint32_t wantLayout;
    };
    for (Case c : {Case{0, 0, 0, 2, 44100, kAudioChannelLayoutTag_Stereo},
                   Case{7, 0, 16, 2, 44100, kAudioChannelLayoutTag_Stereo},
                   Case{1, 44100, 24, 1, 44100, kAudioChannelLayoutTag_Mono}}) {
        SCOPED_TRACE(c.channels);
        Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", c.channels, c.rate, c.bits, 0));
        EXPECT_EQ("jack:TestMic", input->getUid());
        EXPECT_EQ("PortAudioInput", input->name());
        EXPECT_EQ(ZELCapture::Stopped, input->state());
        Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        ASSERT_TRUE(handler->waitForBytes(4096));
        input->stopCapture();
        AudioStreamBasicDescription f = formatOf(handler->lastDescription());
        EXPECT_EQ(double(c.wantRate), f.mSampleRate);
        EXPECT_EQ(c.wantChannels, f.mChannelsPerFrame);
        EXPECT_EQ(32u, f.mBitsPerChannel) << "the stream's real format, whatever bits were asked for";
        EXPECT_EQ(uint32_t(kAudioFormatFlagIsFloat), f.mFormatFlags);
        EXPECT_EQ(4 * c.wantChannels, f.mBytesPerFrame);
        EXPECT_EQ(kAudioFormatLinearPCM, f.mFormatID);
        EXPECT_EQ(c.wantLayout, layoutTagOf(handler->lastDescription()));
        EXPECT_EQ(0u, handler->byteCount() % (4 * c.wantChannels));
        EXPECT_EQ(input.get(), handler->lastInput());
    }
}

TEST_F(PortAudioInputTest, StreamTheDeviceCannotOpenFailsThePrepareAndLeavesTheInputStopped)
{
    startMic();
    // The server runs at 44100 Hz and does not convert.
    Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 2, 22050, 32, 0));
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    EXPECT_THROW(input->prepareCapture(), SetupException);
    EXPECT_EQ(ZELCapture::Stopped, input->state());
    input->startCapture();
    input->stopCapture();
    EXPECT_EQ(ZELCapture::Stopped, input->state());
}

TEST_F(PortAudioInputTest, BufferSettingsThatCannotWorkAreRefused)
{
    startMic();
    struct Case {
        const char* plist;
        const char* condition;
    };
    for (Case c : {Case{"{'rtAudioWriteBufferSize': 0}", "m_writeBufferSize > 0"},
                   Case{"{'rtAudioFramesPerCallback': 0}", "m_framesPerCallback > 0"},
                   Case{"{'rtAudioDataBufferSize': -2048}", "m_dataBufferSize > 0"},
                   Case{"{'rtAudioDataBufferSize': 4096}", "m_dataBufferSize >= 2 * m_framesPerCallback"},
                   Case{"{'rtAudioDataBufferSize': 3000}", "m_dataBufferSize % m_framesPerCallback == 0"},
                   Case{"{'rtAudioWriteBufferSize': 3000}", "m_writeBufferSize % m_framesPerCallback == 0"}}) {
        SCOPED_TRACE(c.plist);
        zeltest::ScopedSettings settings(c.plist);
        try {
            PortAudioInput input("jack:TestMic", 0, 0, 0, 0);
            ADD_FAILURE() << "accepted";
        } catch (SetupException const& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.condition)) << e.what();
        }
    }
    // Small but workable sizes record.
    zeltest::ScopedSettings settings(
        "{'rtAudioFramesPerCallback': 1024, 'rtAudioDataBufferSize': 32768, 'rtAudioWriteBufferSize': 1024}");
    Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 0, 0, 0, 0));
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->startCapture();
    EXPECT_TRUE(handler->waitForBytes(44100 * 8 / 4));
    input->stopCapture();
    for (unsigned size : handler->sizes())
        EXPECT_EQ(0u, size % 8);
}

// The ramp's frame numbers as recorded: contiguous runs and the jumps between them.
struct Runs {
    int runs = 0;
    std::vector<int64_t> jumps;
    bool wellFormed = true;
};

Runs runsOf(std::vector<float> const& samples)
{
    Runs r;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i + 1] != -samples[i])
            r.wellFormed = false; // a frame torn apart
        if (i == 0) {
            r.runs = 1;
            continue;
        }
        int64_t step = int64_t(samples[i]) - int64_t(samples[i - 2]);
        if (step != 1) {
            ++r.runs;
            r.jumps.push_back(step);
        }
    }
    return r;
}

TEST_F(PortAudioInputTest, RecordsTheRampWithNoFrameLostOrRepeatedAcrossAPause)
{
    startMic("TestMic", {"--mode", "ramp"});
    Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 2, 44100, 32, FOUR_CHAR_CODE("lpcm")));
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    EXPECT_EQ(ZELCapture::Prepared, input->state());
    input->startCapture();
    EXPECT_EQ(ZELCapture::Running, input->state());
    ASSERT_TRUE(handler->waitForBytes(44100 * 8 / 2));
    input->pauseCapture();
    EXPECT_EQ(ZELCapture::Paused, input->state());
    // What was buffered arrives while paused.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    size_t paused = handler->byteCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(paused, handler->byteCount()) << "nothing is recorded while paused";
    input->unpauseCapture();
    EXPECT_EQ(ZELCapture::Running, input->state());
    ASSERT_TRUE(handler->waitForBytes(paused + 44100 * 8 / 2));
    input->stopCapture();
    EXPECT_EQ(ZELCapture::Stopped, input->state());
    input->stopCapture(); // twice is harmless

    Runs r = runsOf(handler->floats());
    EXPECT_TRUE(r.wellFormed);
    ASSERT_EQ(2, r.runs) << "one break, at the pause";
    // The break skips forward by about the paused time, never back.
    EXPECT_GT(r.jumps[0], int64_t(0.4 * 44100));
    EXPECT_LT(r.jumps[0], int64_t(3 * 44100));
}

TEST_F(PortAudioInputTest, StopBeforeStartOrWithoutPrepareDoesNothingHarmful)
{
    startMic();
    Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 0, 0, 0, 0));
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->stopCapture(); // never prepared
    EXPECT_EQ(ZELCapture::Stopped, input->state());
    EXPECT_THROW(input->prepareCapture(), ZELException) << "no handler";
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->stopCapture(); // prepared, never started: returns at once
    EXPECT_EQ(ZELCapture::Stopped, input->state());
    input->pauseCapture();
    input->unpauseCapture();
    EXPECT_EQ(ZELCapture::Stopped, input->state());
}

TEST_F(PortAudioInputTest, StartAndStopRightAfterStartNeverHang)
{
    startMic();
    Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 0, 0, 0, 0));
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    auto began = std::chrono::steady_clock::now();
    int rounds = 0;
    for (; rounds < 500 && std::chrono::steady_clock::now() - began < std::chrono::seconds(120); ++rounds) {
        input->prepareCapture();
        input->startCapture();
        input->stopCapture();
        ASSERT_EQ(ZELCapture::Stopped, input->state());
    }
    EXPECT_EQ(500, rounds);
}

TEST_F(PortAudioInputTest, DestroyingARunningInputStopsIt)
{
    startMic();
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    {
        Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 0, 0, 0, 0));
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        ASSERT_TRUE(handler->waitForBytes(4096));
    }
    size_t after = handler->byteCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(after, handler->byteCount());
}

TEST_F(PortAudioInputTest, ADeviceThatLeftEarlierInTheListDoesNotShiftTheMicrophone)
{
    auto early = std::make_unique<ChildProcess>(std::vector<std::string>{jackTool("zel_jack_mic"), "--name", "EarlyMic"});
    ASSERT_TRUE(early->waitReady());
    startMic("TestMic", {"--mode", "ramp"});
    // PortAudio kept started, as by another input: its list keeps the device that leaves.
    ASSERT_EQ(paNoError, Pa_Initialize());
    int testMic = -1;
    for (int i = 0; i < Pa_GetDeviceCount(); ++i)
        if (std::string(Pa_GetDeviceInfo(i)->name) == "TestMic")
            testMic = i;
    early->stop();
    ASSERT_TRUE(eventually([] { return !PortAudioInput::isValidDevice("jack:EarlyMic"); }));
    {
        Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 0, 0, 0, 0));
        EXPECT_EQ(testMic, input->deviceID());
        Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        ASSERT_TRUE(handler->waitForBytes(8192));
        // The device watched is the microphone itself.
        testing::internal::CaptureStdout();
        mic->stop();
        EXPECT_TRUE(eventually([&] { return input->state() == ZELCapture::Errored; }));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(runsOf(handler->floats()).wellFormed);
    }
    Pa_Terminate();
}

class StateWatch : public ZELCapture::Observer {
public:
    explicit StateWatch(ZELCapture::Recorder* recorder) : m_recorder(recorder) {}
    void stateChanged() override { last = m_recorder->state(); }
    std::atomic<int> last{-1};

private:
    ZELCapture::Recorder* m_recorder;
};

TEST_F(PortAudioInputTest, RemovingTheMicrophoneFailsTheInputAndTheRecorderStopsEverything)
{
    startMic();
    zeltest::CallLog log;
    Retained<ZELCapture::Recorder> recorder(new ZELCapture::Recorder());
    StateWatch watch(recorder.get());
    recorder->attachObserver(&watch);
    auto* input = new PortAudioInput("jack:TestMic", 0, 0, 0, 0);
    auto* handler = new KeepingAudioHandler();
    recorder->addInput(input, static_cast<ZELCapture::AudioCaptureHandler*>(handler));
    auto* other = new zeltest::FakeInput(log, "other");
    recorder->addInput(other);
    recorder->prepareRecording();
    recorder->startRecording();
    ASSERT_TRUE(handler->waitForBytes(4096));

    testing::internal::CaptureStdout();
    mic->stop();
    ASSERT_TRUE(eventually([&] { return recorder->state() == ZELCapture::Errored; }));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ZELCapture::Errored, input->state());
    EXPECT_EQ(ZELCapture::Errored, watch.last.load());
    EXPECT_EQ(1, log.count("other.stop")) << "the recorder stopped the other input";
    EXPECT_NE(std::string::npos, out.find("PortAudioInput::errorOccured()\n")) << out;

    // After the failure, pause, unpause and stop change nothing.
    size_t bytes = handler->byteCount();
    input->pauseCapture();
    input->unpauseCapture();
    input->stopCapture();
    EXPECT_EQ(ZELCapture::Errored, input->state());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(bytes, handler->byteCount());
    recorder->stopRecording();
    recorder->detachObserver(&watch);
}

TEST_F(PortAudioInputTest, AnotherDeviceLeavingIsReportedAndTheRecordingGoesOn)
{
    startMic();
    auto other = std::make_unique<ChildProcess>(std::vector<std::string>{jackTool("zel_jack_mic"), "--name", "OtherMic"});
    ASSERT_TRUE(other->waitReady());
    Retained<PortAudioInput> input(new PortAudioInput("jack:TestMic", 0, 0, 0, 0));
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->startCapture();
    ASSERT_TRUE(handler->waitForBytes(4096));
    testing::internal::CaptureStdout();
    other->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("%deviceRemoved\n", out);
    EXPECT_EQ(ZELCapture::Running, input->state());
    size_t bytes = handler->byteCount();
    ASSERT_TRUE(handler->waitForBytes(bytes + 4096));
    input->stopCapture(); // aborts the stream
    EXPECT_EQ(ZELCapture::Stopped, input->state());
}

TEST_F(PortAudioInputTest, HandlerFailureOnTheWriteThreadFailsTheInputThroughTheObservers)
{
    startMic();
    zeltest::CallLog log;
    Retained<ZELCapture::Recorder> recorder(new ZELCapture::Recorder());
    auto* input = new PortAudioInput("jack:TestMic", 0, 0, 0, 0);
    auto* handler = new KeepingAudioHandler();
    handler->failAfter(2);
    recorder->addInput(input, static_cast<ZELCapture::AudioCaptureHandler*>(handler));
    auto* other = new zeltest::FakeInput(log, "other");
    recorder->addInput(other);
    recorder->prepareRecording();
    testing::internal::CaptureStderr();
    recorder->startRecording();
    ASSERT_TRUE(eventually([&] { return recorder->state() == ZELCapture::Errored; }));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ZELCapture::Errored, input->state());
    EXPECT_EQ(1, log.count("other.stop"));
    EXPECT_NE(std::string::npos, err.find("the disk is full"));
    recorder->stopRecording();
}

} // namespace
