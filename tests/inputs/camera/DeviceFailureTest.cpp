// Failures of the capture devices: a disconnected camera or microphone and
// a session run-time error write the error report that Python's plistlib
// reads and end the recording in state 4; devices that cannot be opened or
// added fail prepare at once; failures on the inputs' own threads fail the
// input instead of ending the process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "inputs/InputsTestKit.h"
#include "inputs/audio/QTAudioInput.h"
#include "inputs/camera/QTCameraInput.h"
#include "inputs/camera/RecorderErrorReport.h"
#include "output/RealTimeQTCapture.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/qtkit/QTKit.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "platform/quicktime/ImageCompression.h"
#include "support/MovieProbe.h"
#include "support/Retained.h"

using namespace ZELCapture;
using namespace platform::qtkit;
using inputstest::waitFor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 64, kHeight = 48;

// The report's keys and values in file order, as plistlib reads them.
std::string reportAsPython(std::string const& path)
{
    auto r = zeltest::run({"python3", "-c",
                           "import plistlib, sys\n"
                           "with open(sys.argv[1], 'rb') as f:\n"
                           "    print(list(plistlib.load(f).items()), end='')\n",
                           path});
    return r.exitCode == 0 ? r.output : "error: " + r.output;
}

// A camera and a microphone on one shared session, with their unique IDs.
struct Devices {
    std::shared_ptr<SimulatedCamera> camera;
    std::shared_ptr<SimulatedMicrophone> microphone;
    QTCaptureSession* session;

    explicit Devices(std::string const& prefix, bool manualCamera = false)
    {
        SimulatedCameraScript c;
        c.uniqueID = prefix + "-camera";
        c.name = "Failing Camera";
        c.width = kWidth;
        c.height = kHeight;
        c.manual = manualCamera;
        camera = SimulatedDevices::addCamera(c);
        SimulatedMicrophoneScript m;
        m.uniqueID = prefix + "-microphone";
        m.name = "Failing Microphone";
        microphone = SimulatedDevices::addMicrophone(m);
        session = new QTCaptureSession;
    }
    ~Devices() { session->release(); }
};

class DeviceFailureTest : public ::testing::Test {
protected:
    void TearDown() override { SimulatedDevices::reset(); }
    inputstest::PrivateTemporaryFolder m_tmp;
};

struct FailureCase {
    const char* name;
    // Makes the failure happen; returns what the report should read.
    std::string (*fail)(Devices&);
    bool cameraFails;   // the input that fails (the other is stopped by the Recorder)
    bool recordingEnds; // false: the failure is not this recording's
};

class DeviceFailures : public DeviceFailureTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(DeviceFailures, WriteTheReportAndEndTheRecordingInState4)
{
    FailureCase const& c = GetParam();
    Devices devices("failure");
    zeltest::TempDir dir;
    std::string path = dir.file("camera.mov");
    zeltest::Retained<RealTimeQTCapture> movie(new RealTimeQTCapture(path, kWidth, kHeight, FOUR_CHAR_CODE("png "),
                                                                     codecLosslessQuality, 10, kCVPixelFormatType_32BGRA,
                                                                     false, "", FOUR_CHAR_CODE("aac ")));
    auto* camera = new QTCameraInput(ZELRectCreate(0, 0, kWidth, kHeight), 30, kCVPixelFormatType_32BGRA, 4,
                                     "failure-camera", devices.session);
    auto* microphone = new QTAudioInput(2, 44100, 32, "failure-microphone", devices.session);
    zeltest::Retained<Recorder> recorder(new Recorder);
    recorder->addInput(camera, static_cast<VideoCaptureHandler*>(movie.get()));
    recorder->addInput(microphone, static_cast<AudioCaptureHandler*>(movie.get()));
    inputstest::FailureLog failures;
    camera->attachObserver(&failures);
    microphone->attachObserver(&failures);

    recorder->prepareRecording();
    recorder->startRecording();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string expected = c.fail(devices);
    if (!c.recordingEnds) {
        waitForNotifications();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(recorder->state(), Running);
        EXPECT_EQ(failures.count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(recorderErrorReportPath()));
        recorder->stopRecording();
        recorder->clearInputs();
        return;
    }
    ASSERT_TRUE(waitFor([&] { return recorder->state() == Errored; })) << "state " << recorder->state();
    waitForNotifications();
    MediaInput* failed = c.cameraFails ? static_cast<MediaInput*>(camera) : microphone;
    MediaInput* other = c.cameraFails ? static_cast<MediaInput*>(microphone) : camera;
    EXPECT_EQ(failed->state(), Errored);
    EXPECT_EQ(other->state(), Stopped) << "the Recorder stopped the other input";
    EXPECT_EQ(failures.count(), 1u) << "one failure, told once";
    EXPECT_NE(failures.thread(0), std::this_thread::get_id());

    std::string report = recorderErrorReportPath();
    EXPECT_EQ(reportAsPython(report), expected);
    struct stat info{};
    ASSERT_EQ(lstat(report.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(NSTemporaryDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the user's own folder";

    // After the failure the input ignores the Recorder's calls.
    failed->pauseCapture();
    failed->stopCapture();
    EXPECT_EQ(failed->state(), Errored);
    recorder->stopRecording();
    recorder->clearInputs();
    auto streams = zeltest::probeStreams(path);
    ASSERT_FALSE(streams.empty()) << "the movie was finished";
    EXPECT_EQ(streams[0]["codec_type"], "video");
}

std::string disconnectedText(std::string const& name)
{
    return "[('errorCode', 1203), ('localizedError', 'Recording stopped because the device \"" + name
        + "\" was turned off or disconnected.'), ('localizedRecovery', 'Try turning on or reconnecting the device \""
        + name + "\" and try recording again.')]";
}

INSTANTIATE_TEST_SUITE_P(
    Scripted, DeviceFailures,
    testing::Values(
        FailureCase{"CameraDisconnected",
                    [](Devices& d) {
                        d.camera->disconnect();
                        return disconnectedText("Failing Camera");
                    },
                    true, true},
        FailureCase{"MicrophoneDisconnected",
                    [](Devices& d) {
                        d.microphone->disconnect();
                        return disconnectedText("Failing Microphone");
                    },
                    false, true},
        // QTKit's own error has no recovery text: the report stops before it.
        FailureCase{"SessionRuntimeError",
                    [](Devices& d) {
                        d.camera->raiseRuntimeError(1208, "Too many samples for the file format.");
                        return std::string("[('errorCode', 1208), ('localizedError', 'Too many samples for the file "
                                           "format.')]");
                    },
                    true, true},
        FailureCase{"AnotherDeviceDisconnected",
                    [](Devices&) {
                        SimulatedCameraScript other;
                        other.uniqueID = "unrelated-camera";
                        other.width = 32;
                        other.height = 16;
                        auto camera = SimulatedDevices::addCamera(other);
                        QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID("unrelated-camera");
                        device->open(nullptr);
                        auto* session = new QTCaptureSession;
                        auto* input = new QTCaptureDeviceInput(device);
                        session->addInput(input, nullptr);
                        session->startRunning();
                        camera->disconnect();
                        waitForNotifications();
                        session->release();
                        input->release();
                        device->close();
                        return std::string();
                    },
                    false, false}),
    [](testing::TestParamInfo<FailureCase> const& info) { return std::string(info.param.name); });

struct SetupCase {
    const char* name;
    const char* uniqueID;
    bool refuseSession;
    bool camera;
    const char* message; // how the SetupException's text begins
};

class SetupFailures : public DeviceFailureTest, public testing::WithParamInterface<SetupCase> {};

// Left unprepared the input would make the Recorder wait out its time-out.
TEST_P(SetupFailures, ThrowSetupExceptionFromPrepareAtOnce)
{
    SetupCase const& c = GetParam();
    SimulatedCameraScript camera;
    camera.uniqueID = "setup-camera";
    camera.refuseSession = c.refuseSession;
    camera.width = kWidth;
    camera.height = kHeight;
    SimulatedDevices::addCamera(camera);
    SimulatedMicrophoneScript microphone;
    microphone.uniqueID = "setup-microphone";
    microphone.refuseSession = c.refuseSession;
    SimulatedDevices::addMicrophone(microphone);
    auto* session = new QTCaptureSession;
    zeltest::Retained<inputstest::VideoLog> video(new inputstest::VideoLog);
    zeltest::Retained<inputstest::SoundLog> sound(new inputstest::SoundLog);
    zeltest::Retained<Recorder> recorder(new Recorder);
    MediaInput* input;
    if (c.camera) {
        auto* camera = new QTCameraInput(ZELRectCreate(0, 0, kWidth, kHeight), 30, kCVPixelFormatType_32BGRA, 4,
                                         c.uniqueID, session);
        recorder->addInput(camera, video.get());
        input = camera;
    } else {
        auto* microphone = new QTAudioInput(2, 44100, 32, c.uniqueID, session);
        recorder->addInput(microphone, sound.get());
        input = microphone;
    }
    auto begun = Clock::now();
    try {
        recorder->prepareRecording();
        ADD_FAILURE() << "prepare succeeded";
    } catch (SetupException const& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        EXPECT_NE(e.errorCode(), 0);
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - begun).count(), 2.0);
    EXPECT_EQ(input->state(), Stopped);
    EXPECT_TRUE(session->inputs().empty());
    if (QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID(c.uniqueID)) {
        EXPECT_FALSE(device->isOpen()) << "closed again";
    }
    recorder->stopRecording();
    recorder->clearInputs();
    session->release();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SetupFailures,
    testing::Values(SetupCase{"CameraWithoutDevice", "no-such-camera", false, true, "Couldn't open video device"},
                    SetupCase{"CameraRefusedBySession", "setup-camera", true, true, "Couldn't add video to session"},
                    SetupCase{"MicrophoneWithoutDevice", "no-such-microphone", false, false,
                              "Couldn't open audio device"},
                    SetupCase{"MicrophoneRefusedBySession", "setup-microphone", true, false,
                              "Couldn't add audio to session"}),
    [](testing::TestParamInfo<SetupCase> const& info) { return std::string(info.param.name); });

TEST_F(DeviceFailureTest, ADisconnectionBeforeTheFirstFrameEndsThePrepareWithoutItsTimeout)
{
    Devices devices("early", true); // a camera that never delivers a frame
    zeltest::Retained<inputstest::VideoLog> video(new inputstest::VideoLog);
    auto* camera = new QTCameraInput(ZELRectCreate(0, 0, kWidth, kHeight), 30, kCVPixelFormatType_32BGRA, 4,
                                     "early-camera", devices.session);
    zeltest::Retained<Recorder> recorder(new Recorder);
    recorder->addInput(camera, video.get());
    std::thread unplug([&] {
        waitFor([&] { return devices.camera->isRunning(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        devices.camera->disconnect();
    });
    auto begun = Clock::now();
    EXPECT_THROW(recorder->prepareRecording(), std::runtime_error);
    unplug.join();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - begun).count(), 3.0);
    EXPECT_EQ(camera->state(), Errored);
    EXPECT_EQ(recorder->state(), Errored);
    EXPECT_EQ(reportAsPython(recorderErrorReportPath()), disconnectedText("Failing Camera"));
    recorder->clearInputs();
}

TEST_F(DeviceFailureTest, ConstructionRefusesWhatCannotRecord)
{
    tagZELRect rect = ZELRectCreate(0, 0, kWidth, kHeight);
    EXPECT_THROW(QTCameraInput(rect, 30, kCVPixelFormatType_32BGRA, 4, "any", nullptr), ZELException);
    EXPECT_THROW(QTAudioInput(2, 44100, 32, "any", nullptr), ZELException);
    auto* session = new QTCaptureSession;
    for (float rate : {0.0f, -1.0f, NAN})
        EXPECT_THROW(QTCameraInput(rect, rate, kCVPixelFormatType_32BGRA, 4, "any", session), ZELException) << rate;
    EXPECT_EQ(session->retainCount(), 1) << "nothing kept of the refused inputs";
    session->release();
}

// A camera input whose hand-over of a frame fails, as an allocation would.
class BrittleCamera : public QTCameraInput {
public:
    using QTCameraInput::QTCameraInput;
    void capturedFrame(CVBufferRef frame, QTSampleBuffer* sampleBuffer) override
    {
        if (++m_frames == 30) // a second into the recording
            throw std::runtime_error("no memory for the frame");
        QTCameraInput::capturedFrame(frame, sampleBuffer);
    }

private:
    std::atomic<int> m_frames{0};
};

class BrittleMicrophone : public QTAudioInput {
public:
    using QTAudioInput::QTAudioInput;
    void capturedBuffer(QTSampleBuffer* sampleBuffer) override
    {
        if (++m_buffers == 40) // a second into the recording
            throw std::runtime_error("no memory for the sound");
        QTAudioInput::capturedBuffer(sampleBuffer);
    }

private:
    std::atomic<int> m_buffers{0};
};

class FailingSound : public inputstest::SoundLog {
public:
    void audioEvent(AudioInput* input, short* samples, unsigned int bytes, SoundDescription** description) override
    {
        if (++m_events == 3)
            throw std::runtime_error("the sound track cannot be written");
        SoundLog::audioEvent(input, samples, bytes, description);
    }

private:
    int m_events = 0;
};

struct ThreadCase {
    const char* name;
    bool camera;
    bool onActor; // else on the capture layer's thread
};

class ThreadFailures : public DeviceFailureTest, public testing::WithParamInterface<ThreadCase> {};

TEST_P(ThreadFailures, FailTheInputThroughItsFailurePath)
{
    ThreadCase const& c = GetParam();
    Devices devices("thread");
    zeltest::Retained<inputstest::VideoLog> video(new inputstest::VideoLog);
    zeltest::Retained<FailingSound> sound(new FailingSound);
    zeltest::Retained<inputstest::SoundLog> plainSound(new inputstest::SoundLog);
    if (c.onActor)
        video->fail = [](size_t n) {
            if (n == 3)
                throw std::runtime_error("the video track cannot be written");
        };
    zeltest::Retained<Recorder> recorder(new Recorder);
    MediaInput* input;
    tagZELRect rect = ZELRectCreate(0, 0, kWidth, kHeight);
    if (c.camera) {
        auto* camera = c.onActor ? new QTCameraInput(rect, 30, kCVPixelFormatType_32BGRA, 4, "thread-camera", devices.session)
                                 : new BrittleCamera(rect, 30, kCVPixelFormatType_32BGRA, 4, "thread-camera", devices.session);
        recorder->addInput(camera, video.get());
        input = camera;
    } else {
        auto* microphone = c.onActor ? new QTAudioInput(2, 44100, 32, "thread-microphone", devices.session)
                                     : new BrittleMicrophone(2, 44100, 32, "thread-microphone", devices.session);
        recorder->addInput(microphone, c.onActor ? static_cast<AudioCaptureHandler*>(sound.get())
                                                 : static_cast<AudioCaptureHandler*>(plainSound.get()));
        input = microphone;
    }
    inputstest::FailureLog failures;
    input->attachObserver(&failures);
    recorder->prepareRecording();
    recorder->startRecording();
    ASSERT_TRUE(waitFor([&] { return recorder->state() == Errored; })) << "state " << recorder->state();
    EXPECT_EQ(input->state(), Errored);
    EXPECT_EQ(failures.count(), 1u);
    EXPECT_NE(failures.thread(0), std::this_thread::get_id());
    auto written = [&] { return c.camera ? video->count() : sound->events().size() + plainSound->events().size(); };
    size_t before = written();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(written(), before) << "nothing after the failure";
    input->stopCapture();
    EXPECT_EQ(input->state(), Errored);
    recorder->stopRecording();
    recorder->clearInputs();
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadFailures,
                         testing::Values(ThreadCase{"CameraDelegate", true, false},
                                         ThreadCase{"CameraActor", true, true},
                                         ThreadCase{"MicrophoneDelegate", false, false},
                                         ThreadCase{"MicrophoneActor", false, true}),
                         [](testing::TestParamInfo<ThreadCase> const& info) { return std::string(info.param.name); });

} // namespace
