// The sound and camera steps of the builder on the test run's JACK server:
// the system sound into a WAV file or a movie beside the screen movie, the
// microphone always into the camera movie.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ZELCapture/ZELException.h"
#include "ZELCapture/NullVideoInput.h"
#include "inputs/audio/PortAudioInput.h"
#include "inputs/audio/QTAudioInput.h"
#include "inputs/audio/SystemAudioInput.h"
#include "inputs/camera/QTCameraInput.h"
#include "output/RealTimeQTCapture.h"
#include "output/audio/WavCaptureHandler.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "setup/SetupTestKit.h"
#include "support/JackKit.h"
#include "support/Retained.h"
#include "support/ScopedSettings.h"
#include "support/TestSupport.h"

namespace {

using namespace ZELCapture;
using Options = RecorderBuilder::CaptureOptions;
using setuptest::handlersOf;
using setuptest::inputsOf;
using zeltest::ChildProcess;

class RecorderBuilderSound : public testing::Test {
protected:
    void SetUp() override { ZEL_USE_JACK_SERVER(); }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> argv)
    {
        auto child = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(child->waitReady());
        return child;
    }
    void startLoopBack() { m_loopBack = start({zeltest::jackTool("zel_jack_loopback"), "--name", "Soundflower"}); }
    void startMicrophone() { m_microphone = start({zeltest::jackTool("zel_jack_mic"), "--name", "BuilderMic"}); }

    // Sound only: no screen, no camera.
    Options soundRecord() const
    {
        Options o = setuptest::screenRecord(m_dir.path());
        o.screenCaptureMethod = 0;
        return o;
    }

    zeltest::TempDir m_dir;
    std::unique_ptr<ChildProcess> m_loopBack;
    std::unique_ptr<ChildProcess> m_microphone;
};

TEST_F(RecorderBuilderSound, SystemSoundAloneGoesToAWavFileBesideTheScreenMovie)
{
    startLoopBack();
    Options o = soundRecord();
    o.soundCaptureMethod = 2;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    ASSERT_EQ(recorder->inputs().size(), 1u) << "no camera movie, no side files";
    auto systemSound = inputsOf<SystemAudioInput>(recorder.get());
    ASSERT_EQ(systemSound.size(), 1u);
    auto wav = handlersOf<WavCaptureHandler>(systemSound[0]);
    ASSERT_EQ(wav.size(), 1u);
    // The file is made when the handler starts.
    wav[0]->startCapture();
    wav[0]->stopCapture();
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("audiotrack0.wav")));
    EXPECT_FALSE(std::filesystem::exists(o.cameraFile));
}

TEST_F(RecorderBuilderSound, SystemSoundAsAMovieIsUncompressedQuickTime)
{
    startLoopBack();
    Options o = soundRecord();
    o.soundCaptureMethod = 2;
    o.systemAudioFileType = 1;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    auto systemSound = inputsOf<SystemAudioInput>(recorder.get());
    ASSERT_EQ(systemSound.size(), 1u);
    EXPECT_EQ(handlersOf<RealTimeQTCapture>(systemSound[0]).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("audiotrack0.mov")));
}

TEST_F(RecorderBuilderSound, TheMicrophoneGoesIntoTheCameraMovieEvenWithoutACamera)
{
    startMicrophone();
    struct Case {
        const char* name;
        int soundMethod;
        bool metaDataDirectory;
    };
    for (Case c : {Case{"microphone wanted", 1, true}, Case{"only named", 0, true},
                   Case{"no metadata folder", 1, false}}) {
        std::filesystem::remove(m_dir.file("camera.mov"));
        std::filesystem::remove(m_dir.file("camera.bif"));
        Options o = soundRecord();
        o.soundCaptureMethod = c.soundMethod;
        if (!c.metaDataDirectory)
            o.metaDataDirectory.clear();
        o.audioInput = "jack:BuilderMic";
        zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
        ASSERT_EQ(recorder->inputs().size(), 1u) << c.name;
        auto microphone = inputsOf<PortAudioInput>(recorder.get());
        ASSERT_EQ(microphone.size(), 1u) << c.name << ": without a camera, PortAudio records a device it knows";
        EXPECT_EQ(microphone[0]->getUid(), "jack:BuilderMic");
        EXPECT_EQ(handlersOf<RealTimeQTCapture>(microphone[0]).size(), 1u) << c.name;
        EXPECT_TRUE(std::filesystem::exists(o.cameraFile)) << c.name;
        EXPECT_EQ(std::filesystem::exists(m_dir.file("camera.bif")), c.metaDataDirectory)
            << c.name << ": the camera movie is recoverable exactly with a metadata folder";
    }
}

TEST_F(RecorderBuilderSound, BothSoundsMakeTwoFilesAndTheScreenKeepsItsOwn)
{
    startLoopBack();
    startMicrophone();
    Options o = soundRecord();
    o.soundCaptureMethod = 3;
    o.audioInput = "jack:BuilderMic";
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    auto inputs = recorder->inputs();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_NE(dynamic_cast<SystemAudioInput*>(inputs[0]), nullptr) << "system sound first";
    EXPECT_NE(dynamic_cast<PortAudioInput*>(inputs[1]), nullptr);
    EXPECT_EQ(dynamic_cast<SystemAudioInput*>(inputs[1]), nullptr);
}

TEST_F(RecorderBuilderSound, WithoutALoopBackDeviceTheBuildFailsAndLeavesNothing)
{
    Options o = soundRecord();
    o.soundCaptureMethod = 3;
    o.audioInput = "jack:BuilderMic";
    startMicrophone();
    zeltest::Retained<Recorder> host(new Recorder);
    EXPECT_THROW(RecorderBuilder::build(host.get(), o), SetupException);
    EXPECT_TRUE(host->inputs().empty());
    EXPECT_THROW(zeltest::Retained<Recorder>(RecorderBuilder::build(o)), SetupException);
    EXPECT_FALSE(std::filesystem::exists(o.cameraFile)) << "the system sound comes first and failed";
}

} // namespace

namespace {

using ZELCapture::QTAudioInput;
using ZELCapture::QTCameraInput;

constexpr const char* kCamera = platform::qtkit::SimulatedDevices::kDefaultCameraID;
constexpr const char* kDeviceMicrophone = platform::qtkit::SimulatedDevices::kDefaultMicrophoneID;

// The camera steps with the capture-device layer's simulated camera and microphone.
class RecorderBuilderCamera : public RecorderBuilderSound {
protected:
    Options cameraRecord() const
    {
        Options o = soundRecord();
        o.cameraInput = kCamera;
        return o;
    }
};

TEST_F(RecorderBuilderCamera, ACameraWithoutSoundMakesACameraMovieWithoutSoundInput)
{
    Options o = cameraRecord();
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    ASSERT_EQ(recorder->inputs().size(), 1u);
    auto camera = inputsOf<QTCameraInput>(recorder.get());
    ASSERT_EQ(camera.size(), 1u);
    EXPECT_EQ(camera[0]->getRect().width, 320);
    EXPECT_EQ(camera[0]->getRect().height, 240);
    EXPECT_EQ(camera[0]->getFrameRate(), 15u);
    EXPECT_EQ(camera[0]->getPixelFormat(), setuptest::fourCC("ABGR"));
    auto movie = handlersOf<RealTimeQTCapture>(camera[0]);
    ASSERT_EQ(movie.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(o.cameraFile));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("camera.bif")));
}

TEST_F(RecorderBuilderCamera, WithACameraTheMicrophoneGoesThroughTheDeviceLayerOnTheCamerasSession)
{
    startMicrophone(); // a PortAudio device with the same ID would be passed over all the same
    Options o = cameraRecord();
    o.soundCaptureMethod = 1;
    o.audioInput = "jack:BuilderMic";
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    auto camera = inputsOf<QTCameraInput>(recorder.get());
    auto microphone = inputsOf<QTAudioInput>(recorder.get());
    ASSERT_EQ(camera.size(), 1u);
    ASSERT_EQ(microphone.size(), 1u);
    EXPECT_TRUE(inputsOf<PortAudioInput>(recorder.get()).empty());
    EXPECT_EQ(camera[0]->captureSession(), microphone[0]->captureSession()) << "one session for both";
    EXPECT_NE(camera[0]->captureSession(), nullptr);
    auto cameraMovie = handlersOf<RealTimeQTCapture>(camera[0]);
    auto soundMovie = handlersOf<RealTimeQTCapture>(microphone[0]);
    ASSERT_EQ(cameraMovie.size(), 1u);
    ASSERT_EQ(soundMovie.size(), 1u);
    EXPECT_EQ(cameraMovie[0], soundMovie[0]) << "the microphone is recorded into the camera movie";
}

TEST_F(RecorderBuilderCamera, TheSettingChoosesTheMicrophonesLayer)
{
    startMicrophone();
    struct Case {
        const char* settings;
        bool camera;
        const char* microphone;
        bool portAudio;
    };
    const Case cases[] = {
        {"{}", false, "jack:BuilderMic", true},      // a device PortAudio knows, no camera
        {"{}", false, kDeviceMicrophone, false},     // a device PortAudio does not know
        {"{}", true, "jack:BuilderMic", false},      // a camera: the device layer
        {R"({"RecorderBuilder::useQTAudioInput": 0})", true, "jack:BuilderMic", true},
        {R"({"RecorderBuilder::useQTAudioInput": 1})", false, "jack:BuilderMic", false},
        {R"({"RecorderBuilder::useQTAudioInput": -1})", false, "jack:BuilderMic", true},
    };
    for (Case const& c : cases) {
        zeltest::ScopedSettings settings(c.settings);
        Options o = c.camera ? cameraRecord() : soundRecord();
        o.soundCaptureMethod = 1;
        o.audioInput = c.microphone;
        zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
        const std::string what = std::string(c.settings) + " " + c.microphone + (c.camera ? " with camera" : "");
        EXPECT_EQ(inputsOf<PortAudioInput>(recorder.get()).size(), c.portAudio ? 1u : 0u) << what;
        EXPECT_EQ(inputsOf<QTAudioInput>(recorder.get()).size(), c.portAudio ? 0u : 1u) << what;
    }
}

TEST_F(RecorderBuilderCamera, BlackFramesAreOfferedForACameraMovieWithoutACamera)
{
    Options o = soundRecord();
    zeltest::Retained<Recorder> recorder(new Recorder);
    zeltest::Retained<MonolithicHandler> movie(RecorderBuilder::generateCameraCaptureHandler(o));
    RecorderBuilder::addNullCameraInput(recorder.get(), o, movie.get());
    auto black = inputsOf<NullVideoInput>(recorder.get());
    ASSERT_EQ(black.size(), 1u);
    EXPECT_EQ(black[0]->getPixelFormat(), 32u);
    EXPECT_EQ(black[0]->getRect().width, 320);
    EXPECT_EQ(black[0]->getFrameRate(), 15u);
    EXPECT_EQ(handlersOf<RealTimeQTCapture>(black[0]).size(), 1u);
}

} // namespace
