// The capture layer's recording pieces over scripted (manual) devices: the
// movie-file output writes the session's pictures and sound into a movie
// ffprobe reads, per connection with its compression options, leaves out
// what arrives while paused, and ends its movie with an error when it cannot
// be made or the session fails; the audio preview output meters each
// channel; the capture devices with sound are Core Audio input devices.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/coreaudio/CoreAudio.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

using namespace platform::qtkit;

namespace {

// The ends of the output's recordings, as its delegate hears of them.
class FinishedLog : public QTCaptureFileOutputDelegate {
public:
    void captureOutputDidOutputSampleBuffer(QTCaptureOutput*, QTSampleBuffer*, QTCaptureConnection*) override {}
    void captureOutputDidFinishRecording(QTCaptureOutput*, std::string const& path, NSError* error) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(path);
        codes.push_back(error ? error->code() : 0);
        onNotificationThread.push_back(isNotificationThread());
    }
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<long> codes;
    std::vector<bool> onNotificationThread;
};

// A manual camera and microphone in one running session with a movie-file output.
struct Rig {
    std::shared_ptr<SimulatedCamera> camera;
    std::shared_ptr<SimulatedMicrophone> microphone;
    QTCaptureSession* session = new QTCaptureSession;
    QTCaptureMovieFileOutput* output = new QTCaptureMovieFileOutput;
    std::vector<QTCaptureDeviceInput*> inputs;
    FinishedLog finished;

    Rig()
    {
        SimulatedCameraScript c;
        c.uniqueID = "movie-output-camera";
        c.width = 96;
        c.height = 64;
        c.manual = true;
        camera = SimulatedDevices::addCamera(c);
        SimulatedMicrophoneScript m;
        m.uniqueID = "movie-output-microphone";
        m.manual = true;
        microphone = SimulatedDevices::addMicrophone(m);
        for (const char* id : {"movie-output-camera", "movie-output-microphone"}) {
            QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID(id);
            EXPECT_TRUE(device->open(nullptr));
            inputs.push_back(new QTCaptureDeviceInput(device));
            EXPECT_TRUE(session->addInput(inputs.back(), nullptr));
        }
        output->setDelegate(&finished);
        EXPECT_TRUE(session->addOutput(output, nullptr));
        session->startRunning();
    }
    ~Rig()
    {
        session->stopRunning();
        output->setDelegate(nullptr);
        for (QTCaptureDeviceInput* input : inputs) {
            session->removeInput(input);
            input->device()->close();
            input->release();
        }
        session->release();
        output->release();
    }
    void deliver(int frames, int soundBuffers)
    {
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(camera->deliverFrame());
        for (int i = 0; i < soundBuffers; ++i)
            ASSERT_TRUE(microphone->deliverBuffer());
    }
    QTCaptureConnection* connection(const char* mediaType)
    {
        for (QTCaptureConnection* c : output->connections())
            if (c->mediaType() == mediaType)
                return c;
        return nullptr;
    }
};

std::map<std::string, std::map<std::string, std::string>> streamsByType(std::string const& path)
{
    std::map<std::string, std::map<std::string, std::string>> result;
    for (auto const& s : zeltest::probeStreams(path))
        result[s.at("codec_type")] = s;
    return result;
}

class MovieFileOutputTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        waitForNotifications();
        SimulatedDevices::reset();
    }
    zeltest::TempDir m_dir;
};

TEST_F(MovieFileOutputTest, RecordsEveryConnectionWithItsOptionsAndLeavesOutThePause)
{
    struct Case {
        const char* video; // options identifiers, or null for none
        const char* sound;
        const char* size;
        const char* channels;
    };
    for (Case c : {Case{nullptr, nullptr, "96x64", "2"},
                   Case{"QTCompressionOptionsSD480SizeH264Video", "QTCompressionOptionsVoiceQualityAACAudio", "640x480",
                        "1"}}) {
        SCOPED_TRACE(c.size);
        Rig rig;
        std::string path = m_dir.file(std::string("movie-") + c.size + ".mov");
        auto* pool = new NSAutoreleasePool;
        if (c.video)
            rig.output->setCompressionOptions(QTCompressionOptions::compressionOptionsWithIdentifier(c.video),
                                              rig.connection(QTMediaTypeVideo));
        if (c.sound)
            rig.output->setCompressionOptions(QTCompressionOptions::compressionOptionsWithIdentifier(c.sound),
                                              rig.connection(QTMediaTypeSound));
        pool->release();
        rig.deliver(3, 3); // before the recording: not in the movie
        rig.output->recordToOutputFile(path);
        EXPECT_EQ(rig.output->outputFile(), path);
        rig.deliver(10, 20);
        rig.output->pauseRecording();
        EXPECT_TRUE(rig.output->isRecordingPaused());
        rig.deliver(7, 7);
        rig.output->resumeRecording();
        rig.deliver(5, 20);
        rig.output->recordToOutputFile("");
        EXPECT_EQ(rig.output->outputFile(), "");
        waitForNotifications();
        {
            std::lock_guard<std::mutex> lock(rig.finished.mutex);
            EXPECT_EQ(rig.finished.paths, std::vector<std::string>{path});
            EXPECT_EQ(rig.finished.codes, std::vector<long>{0});
            EXPECT_EQ(rig.finished.onNotificationThread, std::vector<bool>{true});
        }
        auto streams = streamsByType(path);
        EXPECT_EQ(streams["video"]["codec_name"], "h264");
        EXPECT_EQ(streams["video"]["width"] + "x" + streams["video"]["height"], c.size);
        EXPECT_EQ(streams["video"]["nb_frames"], "15");
        EXPECT_NEAR(std::stod(streams["video"]["duration"]), 0.5, 0.01) << "15 frames of a 30 fps camera";
        EXPECT_EQ(streams["audio"]["codec_name"], "aac");
        EXPECT_EQ(streams["audio"]["channels"], c.channels);
        // 40 buffers of 1024 frames, in whole AAC packets.
        EXPECT_NEAR(std::stod(streams["audio"]["duration"]), 40 * 1024 / 44100.0, 1024 / 44100.0 + 0.001);
        EXPECT_EQ(zeltest::frameMD5s(path, "yuv420p").size(), 15u) << "every frame decodes";
    }
}

TEST_F(MovieFileOutputTest, OptionsAreKnownByTheirIdentifiers)
{
    auto* pool = new NSAutoreleasePool;
    QTCompressionOptions* video = QTCompressionOptions::compressionOptionsWithIdentifier(
        "QTCompressionOptionsSD480SizeH264Video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->mediaType(), QTMediaTypeVideo);
    QTCompressionOptions* voice = QTCompressionOptions::compressionOptionsWithIdentifier(
        "QTCompressionOptionsVoiceQualityAACAudio");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->mediaType(), QTMediaTypeSound);
    EXPECT_EQ(QTCompressionOptions::compressionOptionsWithIdentifier("QTCompressionOptionsUnheardOf"), nullptr);
    pool->release();
}

TEST_F(MovieFileOutputTest, AMovieThatCannotBeMadeOrASessionFailureEndsWithAnError)
{
    Rig rig;
    rig.output->recordToOutputFile(m_dir.file("no-such-folder/movie.mov"));
    EXPECT_EQ(rig.output->outputFile(), "");
    std::string path = m_dir.file("failing.mov");
    rig.output->recordToOutputFile(path);
    rig.deliver(4, 4);
    ASSERT_TRUE(rig.camera->raiseRuntimeError(1204, "The media changed."));
    waitForNotifications();
    EXPECT_EQ(rig.output->outputFile(), "") << "the failure ended the movie";
    rig.deliver(4, 4); // after the end: nowhere
    {
        std::lock_guard<std::mutex> lock(rig.finished.mutex);
        EXPECT_EQ(rig.finished.codes, (std::vector<long>{QTErrorInvalidInputsOrOutputs, 1204}));
    }
    auto streams = streamsByType(path);
    EXPECT_EQ(streams["video"]["nb_frames"], "4") << "complete as far as it got";
}

TEST_F(MovieFileOutputTest, AudioPreviewMetersEveryChannel)
{
    SimulatedMicrophoneScript m;
    m.uniqueID = "preview-microphone";
    m.manual = true;
    m.sound.signal = SimulatedSoundScript::Signal::Ramp;
    m.sound.amplitude = 0.25;
    m.sound.rampFrames = m.sound.bufferFrames;
    auto microphone = SimulatedDevices::addMicrophone(m);
    QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID("preview-microphone");
    ASSERT_TRUE(device->open(nullptr));
    auto* input = new QTCaptureDeviceInput(device);
    auto* session = new QTCaptureSession;
    auto* preview = new QTCaptureAudioPreviewOutput;
    preview->setVolume(3);
    EXPECT_EQ(preview->volume(), 1.0f);
    preview->setVolume(0);
    ASSERT_TRUE(session->addInput(input, nullptr));
    ASSERT_TRUE(session->addOutput(preview, nullptr));
    session->startRunning();
    QTCaptureConnection* connection = input->connectionWithMediaType(QTMediaTypeSound);
    EXPECT_TRUE(connection->audioAveragePowerLevels().empty()) << "nothing metered yet";
    ASSERT_TRUE(microphone->deliverBuffer());
    std::vector<float> average = connection->audioAveragePowerLevels();
    std::vector<float> peak = connection->audioPeakHoldLevels();
    ASSERT_EQ(average.size(), 2u);
    ASSERT_EQ(peak.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(average[c], 20 * std::log10(0.25 / std::sqrt(3.0)), 0.05) << c;
        EXPECT_NEAR(peak[c], 20 * std::log10(0.25), 0.05) << c;
    }
    session->stopRunning();
    session->removeInput(input);
    device->close();
    input->release();
    session->release();
    preview->release();
}

TEST_F(MovieFileOutputTest, CaptureDevicesWithSoundAreCoreAudioInputDevices)
{
    auto deviceFor = [](std::string const& uid) {
        CFStringRef string = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
        AudioDeviceID device = kAudioDeviceUnknown;
        AudioValueTranslation translation{&string, sizeof string, &device, sizeof device};
        uint32_t size = sizeof translation;
        AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &translation);
        CFRelease(string);
        return device;
    };
    SimulatedMicrophoneScript mono;
    mono.uniqueID = "core-audio-mono";
    mono.sound.channels = 1;
    SimulatedDevices::addMicrophone(mono);
    SimulatedCameraScript muxed;
    muxed.uniqueID = "core-audio-muxed";
    muxed.muxed = true;
    SimulatedDevices::addCamera(muxed);

    struct Case {
        const char* uid;
        bool listed;
        uint32_t secondStereoChannel; // 1 for a mono device
    };
    for (Case c : {Case{"core-audio-mono", true, 1}, Case{"core-audio-muxed", true, 2},
                   Case{SimulatedDevices::kDefaultMicrophoneID, true, 2},
                   Case{SimulatedDevices::kDefaultCameraID, false, 0}}) {
        AudioDeviceID device = deviceFor(c.uid);
        EXPECT_EQ(device != kAudioDeviceUnknown, c.listed) << c.uid;
        if (!c.listed)
            continue;
        uint32_t channels[2] = {0, 0};
        uint32_t size = sizeof channels;
        ASSERT_EQ(AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyPreferredChannelsForStereo, &size,
                                         channels),
                  kAudioHardwareNoError);
        EXPECT_EQ(channels[1], c.secondStereoChannel) << c.uid;
        EXPECT_NE(AudioDeviceGetPropertyInfo(device, 0, false, kAudioDevicePropertyVolumeScalar, nullptr, nullptr),
                  kAudioHardwareNoError)
            << "no output side";
    }
    SimulatedDevices::remove("core-audio-mono");
    EXPECT_EQ(deviceFor("core-audio-mono"), kAudioDeviceUnknown) << "gone with the capture device";
}

} // namespace
