// The sound and camera steps of the builder on the test run's JACK server:
// the system sound into a WAV file or a movie beside the screen movie, the
// microphone always into the camera movie.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ZELCapture/ZELException.h"
#include "inputs/audio/PortAudioInput.h"
#include "inputs/audio/SystemAudioInput.h"
#include "output/RealTimeQTCapture.h"
#include "output/audio/WavCaptureHandler.h"
#include "setup/SetupTestKit.h"
#include "support/JackKit.h"
#include "support/Retained.h"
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
