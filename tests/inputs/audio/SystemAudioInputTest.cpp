// The system-audio input on a private JACK server: the project's loop-back
// device as "Soundflower", another one as the user's speakers (it records what
// reaches it), and the WAV player playing into the default output.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <portaudio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "inputs/audio/AudioTestKit.h"
#include "inputs/audio/DataBuffer.h"
#include "inputs/audio/SystemAudioInput.h"
#include "output/audio/WavCaptureHandler.h"
#include "platform/coreaudio/CoreAudio.h"
#include "platform/quicktime/Sound.h"
#include "support/JackKit.h"
#include "support/Retained.h"
#include "support/SoundDevices.h"
#include "support/TestSupport.h"

namespace {

using ZELCapture::SystemAudioInput;
using zeltest::ChildProcess;
using zeltest::deviceName;
using zeltest::jackTool;
using zeltest::KeepingAudioHandler;
using zeltest::makeDefaultOutput;
using zeltest::Retained;

std::string defaultOutputName()
{
    AudioDeviceID id = kAudioDeviceUnknown;
    uint32_t size = sizeof id;
    EXPECT_EQ(0, AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &id));
    return deviceName(id);
}

// What sox makes of interleaved stereo float samples: the RMS and the rough frequency.
struct Sound {
    double rms = 0;
    double frequency = 0;
};

// sox's statistics of the first channel of `input` (a file and the options before it).
Sound statOf(std::vector<std::string> input)
{
    std::vector<std::string> argv = {"sox"};
    argv.insert(argv.end(), input.begin(), input.end());
    for (const char* a : {"-n", "remix", "1", "stat"})
        argv.push_back(a);
    auto result = zeltest::run(argv);
    // Lines such as "RMS     amplitude:     0.353" and "Rough   frequency:     1000".
    auto valueAfter = [&](std::string const& first, std::string const& second) {
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string a, b;
            double value = 0;
            if (words >> a >> b >> value && a == first && b == second)
                return value;
        }
        return 0.0;
    };
    return Sound{valueAfter("RMS", "amplitude:"), valueAfter("Rough", "frequency:")};
}

Sound analyse(std::vector<float> const& samples, std::string const& folder)
{
    std::string path = folder + "/sound.f32";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(samples.data(), 4, samples.size(), f);
    std::fclose(f);
    return statOf({"-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "2", path});
}

std::vector<float> readFloats(std::string const& path)
{
    std::string bytes = zeltest::readFile(path);
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}

// The ports connected to `port`, seen by a JACK client of the test's own.
std::vector<std::string> connectionsOf(std::string const& port)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("zel-test-inspect", JackNoStartServer, &status);
    std::vector<std::string> result;
    if (!client)
        return result;
    if (jack_port_t* p = jack_port_by_name(client, port.c_str())) {
        const char** all = jack_port_get_all_connections(client, p);
        for (size_t i = 0; all && all[i]; ++i)
            result.push_back(all[i]);
        jack_free(all);
    }
    jack_client_close(client);
    return result;
}

class SystemAudioInputTest : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_JACK_SERVER(); }

    std::unique_ptr<ChildProcess> startLoopBack(std::string const& name, std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {jackTool("zel_jack_loopback"), "--name", name};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto child = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(child->waitReady());
        return child;
    }

    // The loop-back device, and the user's speakers as the default output.
    void startDevices()
    {
        speakers = startLoopBack("Speakers", {"--record", dir.file("speakers.f32")});
        soundflower = startLoopBack("Soundflower");
        makeDefaultOutput("Speakers");
    }

    std::string tone(double seconds)
    {
        std::string path = dir.file("tone.wav");
        auto r = zeltest::run({"sox", "-n", "-r", "44100", "-c", "2", path, "synth", std::to_string(seconds), "sine",
                               "1000", "vol", "0.5"});
        EXPECT_EQ(0, r.exitCode) << r.output;
        return path;
    }

    zeltest::TempDir dir;
    std::unique_ptr<ChildProcess> speakers;
    std::unique_ptr<ChildProcess> soundflower;
};

TEST_F(SystemAudioInputTest, WithoutALoopBackDeviceThereIsNoInput)
{
    auto other = startLoopBack("Soundflower (64ch)", {"--inputs", "16", "--outputs", "16"});
    EXPECT_EQ(-1, SystemAudioInput::soundflowerDeviceID());
    try {
        SystemAudioInput input;
        FAIL() << "made a system audio input without the device";
    } catch (SetupException const& e) {
        EXPECT_STREQ("invalid rtaudio device id, errCode = 0", e.what());
    }
}

TEST_F(SystemAudioInputTest, TheLastTwoInTwoOutDeviceNamedSoundflowerIsUsed)
{
    auto wide = startLoopBack("Soundflower (64ch)", {"--inputs", "16", "--outputs", "16"});
    auto first = startLoopBack("Soundflower (2ch)");
    auto second = startLoopBack("MySoundflower");
    int id = SystemAudioInput::soundflowerDeviceID();
    ASSERT_EQ(paNoError, Pa_Initialize());
    int expected = -1;
    for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
        std::string name = Pa_GetDeviceInfo(i)->name;
        if (name == "Soundflower (2ch)" || name == "MySoundflower")
            expected = i;
    }
    ASSERT_GE(id, 0);
    EXPECT_EQ(expected, id);
    EXPECT_NE("Soundflower (64ch)", std::string(Pa_GetDeviceInfo(id)->name));
    Pa_Terminate();
}

TEST_F(SystemAudioInputTest, RecordsWhatIsPlayedWhileTheUserStillHearsIt)
{
    startDevices();
    Retained<SystemAudioInput> input(new SystemAudioInput());
    EXPECT_EQ("SystemAudioInput", input->name());
    EXPECT_EQ("", input->getUid());
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    testing::internal::CaptureStdout();
    input->prepareCapture();
    EXPECT_EQ(ZELCapture::Prepared, input->state());
    EXPECT_EQ("Soundflower", defaultOutputName());
    input->startCapture();
    EXPECT_EQ(ZELCapture::Running, input->state());

    // A program plays into the default output: the loop-back device.
    auto played = zeltest::run({jackTool("zel_jack_play"), tone(1.5)});
    EXPECT_EQ(0, played.exitCode) << played.output;
    EXPECT_NE(std::string::npos, played.output.find("playing into Soundflower")) << played.output;
    input->stopCapture();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ZELCapture::Stopped, input->state());
    EXPECT_EQ("Speakers", defaultOutputName()) << "the user's output is back";
    EXPECT_EQ(std::string::npos, out.find("%deviceChanged")) << "our own switches are not reported";

    AudioStreamBasicDescription f{};
    uint32_t used = 0;
    ASSERT_EQ(noErr, QTSoundDescriptionGetProperty(handler->lastDescription(), kQTPropertyClass_SoundDescription,
                                                   kQTSoundDescriptionPropertyID_AudioStreamBasicDescription,
                                                   sizeof f, &f, &used));
    EXPECT_EQ(44100.0, f.mSampleRate);
    EXPECT_EQ(2u, f.mChannelsPerFrame);
    EXPECT_EQ(32u, f.mBitsPerChannel);
    EXPECT_EQ(uint32_t(kAudioFormatFlagIsFloat), f.mFormatFlags);

    Sound recorded = analyse(handler->floats(), dir.path());
    EXPECT_GT(recorded.rms, 0.1);
    EXPECT_NEAR(1000, recorded.frequency, 50);
    speakers->stop(); // flushes what it heard
    Sound heard = analyse(readFloats(dir.file("speakers.f32")), dir.path());
    EXPECT_GT(heard.rms, 0.05);
    EXPECT_NEAR(1000, heard.frequency, 50);
}

TEST_F(SystemAudioInputTest, PauseStopsRecordingButNotTheSound)
{
    startDevices();
    Retained<SystemAudioInput> input(new SystemAudioInput());
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->startCapture();
    ASSERT_TRUE(handler->waitForBytes(8192));
    input->pauseCapture();
    EXPECT_EQ(ZELCapture::Paused, input->state());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t recorded = handler->byteCount();
    size_t heard = zeltest::readFile(dir.file("speakers.f32")).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(recorded, handler->byteCount()) << "nothing recorded while paused";
    EXPECT_GT(zeltest::readFile(dir.file("speakers.f32")).size(), heard + 44100 * 8 / 4) << "the sound goes on";
    input->unpauseCapture();
    EXPECT_EQ(ZELCapture::Running, input->state());
    ASSERT_TRUE(handler->waitForBytes(recorded + 8192));
    input->stopCapture();
}

TEST_F(SystemAudioInputTest, LoopBackAlreadyTheDefaultRecordsWithoutFeedingItself)
{
    startDevices();
    makeDefaultOutput("Soundflower");
    Retained<SystemAudioInput> input(new SystemAudioInput());
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->startCapture();
    ASSERT_TRUE(handler->waitForBytes(8192));
    for (const char* port : {"Soundflower:in_1", "Soundflower:in_2"})
        EXPECT_TRUE(connectionsOf(port).empty()) << port << " is fed by " << connectionsOf(port)[0];
    input->stopCapture();
    EXPECT_EQ("Soundflower", defaultOutputName());
}

TEST_F(SystemAudioInputTest, TheUsersOutputIsFedOnlyByTheDuplexStream)
{
    startDevices();
    Retained<SystemAudioInput> input(new SystemAudioInput());
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->startCapture();
    ASSERT_TRUE(handler->waitForBytes(8192));
    EXPECT_EQ(1u, connectionsOf("Speakers:in_1").size());
    EXPECT_TRUE(connectionsOf("Soundflower:in_1").empty());
    input->stopCapture();
    EXPECT_TRUE(connectionsOf("Speakers:in_1").empty());
}

TEST_F(SystemAudioInputTest, AChangeByTheUserIsReportedAndUndoneAtStop)
{
    startDevices();
    auto headphones = startLoopBack("Headphones");
    Retained<SystemAudioInput> input(new SystemAudioInput());
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    input->setCaptureHandler(handler.get());
    input->prepareCapture();
    input->startCapture();
    testing::internal::CaptureStdout();
    // The user picks another output while recording.
    makeDefaultOutput("Headphones");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("%deviceChanged\n", out);
    input->stopCapture();
    EXPECT_EQ("Speakers", defaultOutputName());
}

TEST_F(SystemAudioInputTest, TheUsersOutputComesBackWhenPrepareFailsOrTheInputIsDestroyedUnstopped)
{
    startDevices();
    {
        Retained<SystemAudioInput> input(new SystemAudioInput());
        // No handler: the prepare fails after the switch.
        EXPECT_THROW(input->prepareCapture(), ZELException);
        EXPECT_EQ(ZELCapture::Stopped, input->state());
        EXPECT_EQ("Speakers", defaultOutputName());

        Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        EXPECT_EQ("Soundflower", defaultOutputName());
    }
    EXPECT_EQ("Speakers", defaultOutputName());
}

TEST_F(SystemAudioInputTest, TheSavedOutputIsFoundWhereItIsNowAndNeverMistakenForAnother)
{
    startDevices(); // Speakers comes before Soundflower in the device list
    auto headphones = startLoopBack("Headphones");
    Retained<KeepingAudioHandler> handler(new KeepingAudioHandler());
    {
        // A device before the saved one leaves: the saved one moves up a place
        // and "Late" comes to its old position; the restore still finds it.
        auto late = startLoopBack("Late");
        makeDefaultOutput("Headphones");
        Retained<SystemAudioInput> input(new SystemAudioInput());
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        speakers->stop();
        input->stopCapture();
        EXPECT_EQ("Headphones", defaultOutputName());
    }
    {
        // The saved device itself leaves: the default becomes PortAudio's, not
        // the loop-back device nor whatever moved into its place.
        Retained<SystemAudioInput> input(new SystemAudioInput());
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        headphones->stop();
        testing::internal::CaptureStderr();
        input->stopCapture();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ("system", defaultOutputName());
    }
}

TEST_F(SystemAudioInputTest, ARecordingIntoTheWavWriterHoldsTheToneAsStereoFloatAt44100)
{
    startDevices();
    std::string wav = dir.file("audiotrack0.wav");
    Retained<ZELCapture::Recorder> recorder(new ZELCapture::Recorder());
    recorder->addInput(new SystemAudioInput(),
                       static_cast<ZELCapture::AudioCaptureHandler*>(new ZELCapture::WavCaptureHandler(wav)));
    recorder->prepareRecording();
    recorder->startRecording();
    auto played = zeltest::run({jackTool("zel_jack_play"), tone(1.5)});
    EXPECT_EQ(0, played.exitCode) << played.output;
    recorder->stopRecording();
    recorder->clearInputs();
    EXPECT_EQ("Speakers", defaultOutputName());

    // The answer is soxi's last line (warnings about the header come before it).
    auto soxi = [&](const char* option) {
        auto r = zeltest::run({"soxi", option, wav});
        EXPECT_EQ(0, r.exitCode) << r.output;
        std::string out = r.output;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out.substr(out.rfind('\n') + 1);
    };
    EXPECT_EQ("Floating Point PCM", soxi("-e"));
    EXPECT_EQ("32", soxi("-b"));
    EXPECT_EQ("2", soxi("-c"));
    EXPECT_EQ("44100", soxi("-r"));
    Sound sound = statOf({wav});
    EXPECT_GT(sound.rms, 0.1);
    EXPECT_NEAR(1000, sound.frequency, 50);
}

TEST(SystemAudioCallback, StatusWarningsAreRateLimitedAndEndTheirLine)
{
    ZELCapture::PortAudioInput::RecordData data;
    DataBuffer ring(1 << 16);
    data.buffer = &ring;
    pthread_mutex_init(&data.mutex, nullptr);
    pthread_cond_init(&data.condition, nullptr);
    data.capturing = false;
    data.bytesPerFrame = 8;
    std::vector<float> in(2 * 64, 0.25f), out(2 * 64, 0.0f);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(paContinue, SystemAudioInput::recordCallback(in.data(), out.data(), 64, nullptr, paInputOverflow,
                                                               &data));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("warning: system audio callback error\n", err);
    EXPECT_EQ(in, out) << "the output always gets the input";
    EXPECT_EQ(0u, ring.bytesAvailable()) << "nothing recorded while not capturing";
    data.capturing = true;
    SystemAudioInput::recordCallback(in.data(), out.data(), 64, nullptr, 0, &data);
    EXPECT_EQ(64u * 8, ring.bytesAvailable());
    pthread_cond_destroy(&data.condition);
    pthread_mutex_destroy(&data.mutex);
}

// The callback's buffers as a JACK-like host hands them over: each ends at its
// callback's time. Only the frames from the resume on and before the stop are
// recorded, and a buffer the host lost becomes silence in its place.
TEST(SystemAudioCallback, KeepsTheFramesBetweenResumeAndStopAndSilenceForALostBuffer)
{
    constexpr unsigned long kFrames = 64;
    constexpr double kRate = 44100.0;
    struct Callback {
        double endFrame; // the buffer's end on the stream clock, in frames
        unsigned firstIndex; // the index the buffer's first frame carries
    };
    struct Case {
        const char* name;
        double recordFromFrame; // 0: none
        double recordUntilFrame; // 0: none
        std::vector<Callback> callbacks;
        std::vector<int> recorded; // frame indexes in the ring, -1 for silence
    };
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i < to; ++i)
            v.push_back(i);
        return v;
    };
    auto join = [](std::vector<int> a, std::vector<int> const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"every frame of buffers in a row", 0, 0, {{1000, 0}, {1064, 64}}, range(0, 128)},
        {"the resume 16 frames before the buffer ends", 1048, 0, {{1064, 0}, {1128, 64}}, range(48, 128)},
        {"the resume after the whole buffer", 1100, 0, {{1064, 0}, {1128, 64}}, range(100, 128)},
        {"the stop 16 frames into the buffer", 0, 1016, {{1000, 0}, {1064, 64}}, range(0, 80)},
        {"a lost buffer", 0, 0, {{1000, 0}, {1128, 128}}, join(join(range(0, 64), std::vector<int>(64, -1)), range(128, 192))},
        {"jitter of a few frames is no loss", 0, 0, {{1000, 0}, {1067, 64}}, range(0, 128)},
    };
    for (Case const& c : cases) {
        ZELCapture::PortAudioInput::RecordData data;
        DataBuffer ring(1 << 16);
        data.buffer = &ring;
        pthread_mutex_init(&data.mutex, nullptr);
        pthread_cond_init(&data.condition, nullptr);
        data.capturing = true;
        data.bytesPerFrame = 8;
        data.recordFrom = c.recordFromFrame / kRate;
        data.recordUntil = c.recordUntilFrame / kRate;
        for (Callback const& cb : c.callbacks) {
            std::vector<float> in(2 * kFrames);
            for (unsigned long f = 0; f < kFrames; ++f)
                in[2 * f] = in[2 * f + 1] = float(cb.firstIndex + f + 1); // 0 is silence
            PaStreamCallbackTimeInfo time{};
            time.currentTime = cb.endFrame / kRate;
            time.inputBufferAdcTime = time.currentTime - 1024 / kRate; // not what the frames' times follow
            SystemAudioInput::recordCallback(in.data(), nullptr, kFrames, &time, 0, &data);
        }
        std::vector<float> out(ring.bytesAvailable() / sizeof(float));
        unsigned got = 0;
        ring.readData(reinterpret_cast<unsigned char*>(out.data()), unsigned(out.size() * sizeof(float)), &got);
        std::vector<int> recorded;
        for (size_t f = 0; f + 1 < out.size(); f += 2)
            recorded.push_back(int(out[f]) - 1);
        EXPECT_EQ(recorded, c.recorded) << c.name;
        pthread_cond_destroy(&data.condition);
        pthread_mutex_destroy(&data.mutex);
    }
}

} // namespace
