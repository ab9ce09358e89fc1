// The host's device manager on the simulated devices: devices are listed and
// selected (and refused with the alert), the preview shows the camera and
// meters the microphone, the microphone's input volume goes through Core
// Audio (and scales its sound), a recording becomes a movie ffprobe reads, and a session error ends
// it with the error report (read by plistlib), the alert on the host's
// thread and the host's callback. The pair of manager and helper is made and
// destroyed in every state (the sanitizer stage checks for leaks and
// double deletes).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/AVManager.h"
#include "ZELCapture/EventLoop.h"
#include "inputs/InputsTestKit.h"
#include "inputs/avmanager/AVHelper.h"
#include "inputs/camera/RecorderErrorReport.h"
#include "platform/audiotoolbox/AudioToolbox.h"
#include "platform/foundation/Foundation.h"
#include "platform/qtkit/QTKit.h"
#include "platform/qtkit/SimulatedDevices.h"
#include "support/MovieProbe.h"
#include "support/Retained.h"

using namespace ZELCapture;
using namespace platform::qtkit;
using inputstest::waitFor;

namespace {

constexpr const char* kCameraID = "avmanager-camera";
constexpr const char* kMicrophoneID = "avmanager-microphone";
constexpr int kCameraWidth = 160, kCameraHeight = 120;

// Runs the host's event loop (this thread's) until `done` or the time is up.
template <class Predicate>
bool pumpUntil(Predicate done, double seconds = 10)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        runEventLoop(0.02);
    }
    return true;
}

// The host's callback: the texts it was given and the thread it was called on.
class FinishLog : public AVManagerCallbackHandler {
public:
    void avManagerFinished(std::string const& error) override
    {
        texts.push_back(error);
        threads.push_back(std::this_thread::get_id());
        if (then)
            then();
    }
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
    std::function<void()> then;
};

// What the process wrote to standard error while it lived.
class StandardError {
public:
    StandardError() { testing::internal::CaptureStderr(); }
    ~StandardError()
    {
        if (!m_taken)
            testing::internal::GetCapturedStderr();
    }
    std::string take()
    {
        m_taken = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool m_taken = false;
};

bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

class AVManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedCameraScript camera;
        camera.uniqueID = kCameraID;
        camera.name = "Manager Camera";
        camera.width = kCameraWidth;
        camera.height = kCameraHeight;
        m_camera = SimulatedDevices::addCamera(camera);
        SimulatedMicrophoneScript microphone;
        microphone.uniqueID = kMicrophoneID;
        microphone.name = "Manager Microphone";
        // A saw of whole periods in every buffer: its average power is
        // 20 log10(0.5 / sqrt 3) dB in every block the preview meters.
        microphone.sound.signal = SimulatedSoundScript::Signal::Ramp;
        microphone.sound.amplitude = 0.5;
        microphone.sound.rampFrames = microphone.sound.bufferFrames;
        m_microphone = SimulatedDevices::addMicrophone(microphone);
    }
    void TearDown() override
    {
        waitForNotifications();
        runEventLoop(0); // what was posted to this thread, for managers that are gone
        SimulatedDevices::reset();
    }

    inputstest::PrivateTemporaryFolder m_tmp;
    std::shared_ptr<SimulatedCamera> m_camera;
    std::shared_ptr<SimulatedMicrophone> m_microphone;
};

std::vector<std::string> ids(std::vector<QTCaptureDevice*> const& devices)
{
    std::vector<std::string> result;
    for (QTCaptureDevice* device : devices)
        result.push_back(device->uniqueID());
    return result;
}

bool has(std::vector<std::string> const& list, std::string const& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(AVManagerTest, SelectsListedDevicesReplacesAndRemovesThem)
{
    auto cameras = ids(QTCaptureDevice::inputDevicesWithMediaType(QTMediaTypeVideo));
    auto microphones = ids(QTCaptureDevice::inputDevicesWithMediaType(QTMediaTypeSound));
    ASSERT_TRUE(has(cameras, kCameraID));
    ASSERT_TRUE(has(microphones, kMicrophoneID));

    AVManager manager;
    EXPECT_FALSE(manager.hasVideo());
    EXPECT_EQ(manager.videoDeviceId(), "");
    int width = 0, height = 0;
    manager.aspectRatio(&width, &height);
    EXPECT_EQ(width * 100 + height, 403) << "4 by 3 until a camera says otherwise";

    for (std::string const& camera : cameras) {
        ASSERT_TRUE(manager.setVideoDeviceId(camera)) << camera;
        EXPECT_EQ(manager.videoDeviceId(), camera);
        EXPECT_TRUE(manager.hasVideo());
    }
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 7));
    EXPECT_EQ(manager.audioDeviceId(), kMicrophoneID);
    EXPECT_EQ(manager.audioSourceId(), 0);
    EXPECT_TRUE(QTCaptureDevice::deviceWithUniqueID(kCameraID)->isOpen());

    // Replacing a device closes the one it replaces.
    ASSERT_TRUE(manager.setVideoDeviceId(SimulatedDevices::kDefaultCameraID));
    EXPECT_FALSE(QTCaptureDevice::deviceWithUniqueID(kCameraID)->isOpen());
    EXPECT_TRUE(manager.setVideoDeviceId(""));
    EXPECT_FALSE(manager.hasVideo());
    EXPECT_EQ(manager.videoDeviceId(), "");
    EXPECT_FALSE(QTCaptureDevice::deviceWithUniqueID(SimulatedDevices::kDefaultCameraID)->isOpen());
    EXPECT_TRUE(manager.setAudioDeviceAndSourceId("", 0));
    EXPECT_FALSE(manager.hasAudio());
    EXPECT_FALSE(QTCaptureDevice::deviceWithUniqueID(kMicrophoneID)->isOpen());
}

TEST_F(AVManagerTest, AMuxedDeviceGivesTheCameraOnlyPicturesAndTheMicrophoneOnlySound)
{
    SimulatedCameraScript muxed;
    muxed.uniqueID = "avmanager-muxed";
    muxed.width = kCameraWidth;
    muxed.height = kCameraHeight;
    muxed.muxed = true;
    SimulatedDevices::addCamera(muxed);

    // As the camera: pictures, no sound.
    {
        AVManager manager;
        zeltest::Retained<QTCaptureView> view(new QTCaptureView);
        view->release();
        manager.addCaptureView(view.get());
        ASSERT_TRUE(manager.setVideoDeviceId("avmanager-muxed"));
        ASSERT_TRUE(manager.startSession());
        ASSERT_TRUE(waitFor([&] { return view->framesShown() >= 10; }));
        EXPECT_EQ(manager.audioPeak(), 0.0f) << "the camera's sound is not the microphone";
    }
    // As the microphone, with another camera selected after it: it is
    // taken out and added again, and gives sound, no pictures.
    {
        AVManager manager;
        zeltest::Retained<QTCaptureView> view(new QTCaptureView);
        view->release();
        manager.addCaptureView(view.get());
        ASSERT_TRUE(manager.setAudioDeviceAndSourceId("avmanager-muxed", 0));
        ASSERT_TRUE(manager.startSession());
        ASSERT_TRUE(waitFor([&] { return manager.audioPeak() > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(view->framesShown(), 0u) << "the microphone's pictures are not the camera";
        ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
        EXPECT_TRUE(manager.hasAudio());
        EXPECT_EQ(manager.audioDeviceId(), "avmanager-muxed");
        ASSERT_TRUE(waitFor([&] { return view->framesShown() >= 5; }));
    }
}

// A device that cannot be had: the log line, the alert with the manager's
// or the capture layer's text, and false; the manager goes on without it.
struct RefusalCase {
    const char* name;
    bool camera;
    const char* id;
    const char* logLine;
    const char* alert;
};

class DeviceRefusals : public AVManagerTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(DeviceRefusals, ShowTheErrorAndReturnFalse)
{
    RefusalCase const& c = GetParam();
    SimulatedCameraScript busyCamera;
    busyCamera.uniqueID = "avmanager-busy-camera";
    busyCamera.name = "Busy Camera";
    busyCamera.refuseOpen = true;
    SimulatedDevices::addCamera(busyCamera);
    SimulatedMicrophoneScript lonerMicrophone;
    lonerMicrophone.uniqueID = "avmanager-loner-microphone";
    lonerMicrophone.refuseSession = true;
    SimulatedDevices::addMicrophone(lonerMicrophone);

    AVManager manager;
    StandardError output;
    bool selected = c.camera ? manager.setVideoDeviceId(c.id) : manager.setAudioDeviceAndSourceId(c.id, 0);
    std::string text = output.take();
    EXPECT_FALSE(selected);
    EXPECT_FALSE(c.camera ? manager.hasVideo() : manager.hasAudio());
    EXPECT_TRUE(contains(text, c.logLine)) << text;
    EXPECT_TRUE(contains(text, c.alert)) << text;
    if (QTCaptureDevice* device = QTCaptureDevice::deviceWithUniqueID(c.id)) {
        EXPECT_FALSE(device->isOpen()) << "a device that could not be added is closed again";
    }
    // The other kind of device is still there to be had.
    EXPECT_TRUE(c.camera ? manager.setAudioDeviceAndSourceId(kMicrophoneID, 0) : manager.setVideoDeviceId(kCameraID));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceRefusals,
    testing::Values(
        RefusalCase{"NoSuchCamera", true, "avmanager-nothing", "Couldn't open video device",
                    "Alert: Could not open video device -- Make sure the device is not in use [Close]"},
        RefusalCase{"NoSuchMicrophone", false, "avmanager-nothing", "Couldn't open audio device",
                    "Alert: Could not open audio device -- Make sure the device is not in use [Close]"},
        RefusalCase{"CameraInUse", true, "avmanager-busy-camera", "Couldn't open video device",
                    "Alert: Error Occured -- The device \"Busy Camera\" is in use by another application. [Close]"},
        RefusalCase{"MicrophoneRefusesTheSession", false, "avmanager-loner-microphone",
                    "Couldn't add audioDevice to session", "Alert: Error Occured -- "}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(AVManagerTest, PreviewShowsTheCameraAndMetersTheMicrophoneUntilTheSessionStops)
{
    AVManager manager;
    EXPECT_EQ(manager.audioPeak(), 0.0f) << "no level without a microphone";
    zeltest::Retained<QTCaptureView> view(new QTCaptureView);
    view->release(); // the Retained reference is the test's only one
    manager.addCaptureView(view.get());
    EXPECT_EQ(manager.captureView(), view.get());
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    ASSERT_TRUE(manager.startSession());
    EXPECT_TRUE(manager.isSessionRunning());
    EXPECT_EQ(manager.videoDeviceId(), kCameraID) << "the devices selected are opened afresh";

    ASSERT_TRUE(waitFor([&] { return view->framesShown() >= 10; })) << view->framesShown();
    // The view was given its frames at the size the manager asks of it
    // (its preview output joined with no camera; the camera came later).
    size_t width = 0, height = 0;
    view->lastFrameSize(&width, &height);
    EXPECT_EQ(width * 1000 + height, size_t(kCameraWidth) * 1000 + kCameraHeight);

    ASSERT_TRUE(waitFor([&] { return manager.audioPeak() > 0; }));
    // 20 x 10^(dB / 20) of 20 log10(0.5 / sqrt 3) dB.
    EXPECT_NEAR(manager.audioPeak(), 20 * 0.5 / std::sqrt(3.0), 0.02);

    // The devices' formats reached the manager through its helper.
    ASSERT_TRUE(waitFor([&] { return manager.audioASBD().mSampleRate > 0; }));
    AudioStreamBasicDescription format = manager.audioASBD();
    EXPECT_EQ(format.mSampleRate, 44100);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    int aspectWidth = 0, aspectHeight = 0;
    ASSERT_TRUE(waitFor([&] {
        manager.aspectRatio(&aspectWidth, &aspectHeight);
        return aspectWidth == kCameraWidth;
    }));
    EXPECT_EQ(aspectHeight, kCameraHeight);

    ASSERT_TRUE(manager.stopSession());
    EXPECT_FALSE(manager.isSessionRunning());
    EXPECT_FALSE(manager.hasVideo());
    EXPECT_EQ(manager.audioDeviceId(), "");
    uint64_t shown = view->framesShown();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(view->framesShown(), shown) << "no frame after the session stopped";

    manager.removeCaptureView();
    EXPECT_EQ(view->captureSession(), nullptr);
}

TEST_F(AVManagerTest, AViewAddedToARunningCameraIsAskedFor640By480)
{
    AVManager manager;
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    ASSERT_TRUE(manager.startSession());
    zeltest::Retained<QTCaptureView> view(new QTCaptureView);
    view->release();
    manager.addCaptureView(view.get());
    ASSERT_TRUE(waitFor([&] { return view->framesShown() >= 3; }));
    size_t width = 0, height = 0;
    view->lastFrameSize(&width, &height);
    EXPECT_EQ(width * 1000 + height, 640u * 1000 + 480);
    // Another view takes the first one's place.
    zeltest::Retained<QTCaptureView> second(new QTCaptureView);
    second->release();
    manager.addCaptureView(second.get());
    EXPECT_EQ(view->captureSession(), nullptr);
    ASSERT_TRUE(waitFor([&] { return second->framesShown() >= 3; }));
    manager.removeCaptureView();
    uint64_t shown = second->framesShown();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(second->framesShown(), shown);
    EXPECT_TRUE(manager.isSessionRunning()) << "the session runs on without the view";
}

TEST_F(AVManagerTest, MasterVolumeTakesAClampedPercentageAndReportsAScalar)
{
    AVManager manager;
    {
        StandardError output;
        manager.setMasterVolume(50);
        EXPECT_EQ(manager.audioMasterVolume(), 0.0f);
        EXPECT_TRUE(contains(output.take(), "audio-volume error get device")) << "no microphone selected";
    }
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    struct Case {
        float percent;
        float scalar;
    };
    for (Case c : {Case{50, 0.5f}, Case{100, 1.0f}, Case{0, 0.0f}, Case{150, 1.0f}, Case{-20, 0.0f}, Case{25, 0.25f},
                   Case{NAN, 0.0f}}) {
        manager.setMasterVolume(c.percent);
        EXPECT_FLOAT_EQ(manager.audioMasterVolume(), c.scalar) << c.percent << "%";
    }
    // The volume belongs to the device: another manager reads it too, and
    // it scales what the microphone records.
    manager.setMasterVolume(30);
    manager.setAudioDeviceAndSourceId("", 0);
    AVManager other;
    ASSERT_TRUE(other.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    EXPECT_FLOAT_EQ(other.audioMasterVolume(), 0.3f);
    const float fullScale = 20 * 0.5f / std::sqrt(3.0f);
    other.setMasterVolume(100);
    ASSERT_TRUE(other.startSession());
    ASSERT_TRUE(waitFor([&] { return std::fabs(other.audioPeak() - fullScale) < 0.02f; })) << other.audioPeak();
    other.setMasterVolume(50);
    EXPECT_TRUE(waitFor([&] { return std::fabs(other.audioPeak() - fullScale / 2) < 0.02f; })) << other.audioPeak();
    other.setMasterVolume(100);
}

TEST_F(AVManagerTest, PauseNeedsBothDevicesAndTheFlagsFollowTheRecording)
{
    AVManager manager;
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    manager.startRecording(); // no file name: nothing is written
    EXPECT_TRUE(manager.isRecording());
    manager.pauseRecording();
    EXPECT_TRUE(manager.isRecording()) << "only a camera: pause changes nothing";
    EXPECT_FALSE(manager.isPaused());
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    manager.pauseRecording();
    EXPECT_FALSE(manager.isRecording());
    EXPECT_TRUE(manager.isPaused());
    manager.unpauseRecording();
    EXPECT_TRUE(manager.isRecording());
    EXPECT_FALSE(manager.isPaused());
    manager.abortRecording();
    EXPECT_FALSE(manager.isRecording());
    manager.startRecording();
    manager.stopSession();
    EXPECT_FALSE(manager.isRecording()) << "stopping the session ends the recording";
    EXPECT_FALSE(manager.done());
}

// A recording of both devices: H.264 at 640 x 480 and one channel of AAC.
TEST_F(AVManagerTest, RecordingBecomesAMovieThatFfprobeReads)
{
    zeltest::TempDir dir;
    std::string path = dir.file("manager.mov");
    AVManager manager;
    FinishLog finished;
    manager.setCallbackParent(&finished);
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    manager.prepareRecording();
    ASSERT_TRUE(manager.isSessionRunning()) << "prepare starts the session";
    manager.setFilenameAndPath(path);
    manager.startRecording();
    uint64_t first = m_camera->framesDelivered();
    ASSERT_TRUE(waitFor([&] { return m_camera->framesDelivered() >= first + 20; }));
    manager.pauseRecording();
    EXPECT_TRUE(manager.isPaused());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    manager.unpauseRecording();
    uint64_t resumed = m_camera->framesDelivered();
    ASSERT_TRUE(waitFor([&] { return m_camera->framesDelivered() >= resumed + 20; }));
    manager.stopRecording();
    EXPECT_FALSE(manager.isRecording());

    ASSERT_TRUE(pumpUntil([&] { return !finished.texts.empty(); }));
    EXPECT_EQ(finished.texts, std::vector<std::string>{""}) << "ended by the host: no error";
    EXPECT_EQ(finished.threads[0], std::this_thread::get_id()) << "called on the host's thread";
    EXPECT_TRUE(manager.done());
    EXPECT_FALSE(manager.isSessionRunning()) << "the end of the recording stops the session";
    EXPECT_FALSE(std::filesystem::exists(recorderErrorReportPath()));

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    std::map<std::string, std::map<std::string, std::string>> byType;
    for (auto const& s : streams)
        byType[s.at("codec_type")] = s;
    EXPECT_EQ(byType["video"]["codec_name"], "h264");
    EXPECT_EQ(byType["video"]["width"], "640");
    EXPECT_EQ(byType["video"]["height"], "480");
    EXPECT_EQ(byType["audio"]["codec_name"], "aac");
    EXPECT_EQ(byType["audio"]["channels"], "1") << "voice quality";
    EXPECT_EQ(byType["audio"]["sample_rate"], "44100");
    // The pause is left out: about 40 frames, without the 300 ms between.
    int frames = std::stoi(byType["video"]["nb_frames"]);
    EXPECT_GE(frames, 38);
    EXPECT_LT(frames, 38 + 30);
    double seconds = std::stod(byType["video"]["duration"]);
    EXPECT_NEAR(seconds, frames / 30.0, 0.05);
    EXPECT_GT(std::stod(byType["audio"]["duration"]), 1.0);
    // Every frame decodes.
    EXPECT_EQ(zeltest::frameMD5s(path, "yuv420p").size(), size_t(frames));
}

// A session error while recording: the movie ends, the error report holds
// the error, the alert (when the code shows one) is shown on the host's
// thread, and the host's callback gets the error's text.
struct SessionErrorCase {
    const char* name;
    long code;
    const char* text;
    const char* alert; // null: none is shown
};

class SessionErrors : public AVManagerTest, public testing::WithParamInterface<SessionErrorCase> {};

TEST_P(SessionErrors, EndTheRecordingWithTheReportAndTheAlertOnTheHostsThread)
{
    SessionErrorCase const& c = GetParam();
    zeltest::TempDir dir;
    std::string path = dir.file("failing.mov");
    AVManager manager;
    FinishLog finished;
    manager.setCallbackParent(&finished);
    int passedOn = 0;
    long passedOnCode = 0;
    NSNotificationCenter::defaultCenter()->addObserver(
        &passedOn, kQTKitSessionRuntimeErrorNotification, nullptr, [&](NSNotification* n) {
            ++passedOn;
            NSError* error = n->userInfo() ? n->userInfo()->objectForKey<NSError>(QTCaptureSessionErrorKey) : nullptr;
            passedOnCode = error ? error->code() : 0;
        });
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    manager.prepareRecording();
    manager.setFilenameAndPath(path);
    manager.startRecording();
    uint64_t first = m_camera->framesDelivered();
    ASSERT_TRUE(waitFor([&] { return m_camera->framesDelivered() >= first + 10; }));

    StandardError output;
    ASSERT_TRUE(m_camera->raiseRuntimeError(c.code, c.text));
    waitForNotifications();
    std::string beforeThePump;
    {
        // Nothing of the alert before the host's thread runs its loop.
        std::string so_far = output.take();
        beforeThePump = so_far;
        testing::internal::CaptureStderr();
    }
    ASSERT_TRUE(pumpUntil([&] { return !finished.texts.empty(); }));
    runEventLoop(0.05); // the alert, when it was posted after the end
    std::string afterThePump = testing::internal::GetCapturedStderr();
    NSNotificationCenter::defaultCenter()->removeObserver(&passedOn);

    EXPECT_FALSE(contains(beforeThePump, "Alert:")) << beforeThePump;
    if (c.alert)
        EXPECT_TRUE(contains(afterThePump, c.alert)) << afterThePump;
    else
        EXPECT_FALSE(contains(afterThePump, "Alert:")) << afterThePump;
    EXPECT_EQ(passedOn, 1);
    EXPECT_EQ(passedOnCode, c.code);

    ASSERT_EQ(finished.texts.size(), 1u);
    EXPECT_TRUE(contains(finished.texts[0], "Code=" + std::to_string(c.code))) << finished.texts[0];
    EXPECT_TRUE(contains(finished.texts[0], c.text)) << finished.texts[0];
    EXPECT_FALSE(manager.isSessionRunning());
    EXPECT_FALSE(manager.isRecording());

    auto report = zeltest::run({"python3", "-c",
                                "import plistlib, sys\n"
                                "with open(sys.argv[1], 'rb') as f:\n"
                                "    print(list(plistlib.load(f).items()), end='')\n",
                                recorderErrorReportPath()});
    ASSERT_EQ(report.exitCode, 0) << report.output;
    EXPECT_EQ(report.output,
              "[('errorCode', " + std::to_string(c.code) + "), ('localizedError', '" + std::string(c.text) + "')]");

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(streams.size(), 2u) << "the movie was completed as far as it got";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SessionErrors,
    testing::Values(
        SessionErrorCase{"MaximumDuration", 1205, "The maximum duration was reached.",
                         "Alert: Maximum recording duration -- Start a new recording. [Close]"},
        SessionErrorCase{"MaximumFileSize", 1206, "The maximum file size was reached.",
                         "Alert: Maximum recording file size -- Start a new recording. [Close]"},
        SessionErrorCase{"TooManySamples", 1208, "Too many samples.",
                         "Alert: An error occurred while recording. -- Make sure your recording device is connected "
                         "and check the disk space remaining. [Close]"},
        // The device's own text, shown as it stands (never read as a format).
        SessionErrorCase{"MediaChanged", 1204, "The media changed by 100%@ %d.",
                         "Alert: The media changed by 100%@ %d. -- Make sure your recording device is connected and "
                         "check the disk space remaining. [Close]"},
        SessionErrorCase{"DiscontinuityShowsNothing", 1207, "A discontinuity.", nullptr},
        SessionErrorCase{"DisconnectionShowsNothing", 1203, "The device \"Manager Camera\" went away.", nullptr}),
    [](auto const& info) { return std::string(info.param.name); });

// The manager and its helper in every state they can be destroyed in.
TEST_F(AVManagerTest, ManagerAndHelperGoTogetherInAnyState)
{
    zeltest::TempDir dir;
    // Idle, with devices, running with a view, recording.
    for (int state = 0; state < 4; ++state) {
        auto manager = std::make_unique<AVManager>();
        zeltest::Retained<QTCaptureView> view(new QTCaptureView);
        view->release();
        if (state >= 1) {
            ASSERT_TRUE(manager->setVideoDeviceId(kCameraID));
            ASSERT_TRUE(manager->setAudioDeviceAndSourceId(kMicrophoneID, 0));
        }
        if (state >= 2) {
            manager->addCaptureView(view.get());
            manager->startSession();
            ASSERT_TRUE(waitFor([&] { return view->framesShown() >= 2; }));
        }
        if (state >= 3) {
            manager->prepareRecording();
            manager->setFilenameAndPath(dir.file("state" + std::to_string(state) + ".mov"));
            manager->startRecording();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        manager.reset();
        EXPECT_EQ(view->captureSession(), nullptr) << "state " << state;
        EXPECT_FALSE(QTCaptureDevice::deviceWithUniqueID(kCameraID)->isOpen()) << "state " << state;
    }
    EXPECT_FALSE(zeltest::probeStreams(dir.file("state3.mov")).empty()) << "a recording is completed at the end";

    // A recording's end posted to the host, which destroys the manager
    // before it runs its loop: nothing reaches the manager that is gone.
    {
        FinishLog finished;
        auto manager = std::make_unique<AVManager>();
        manager->setCallbackParent(&finished);
        ASSERT_TRUE(manager->setVideoDeviceId(kCameraID));
        manager->prepareRecording();
        manager->setFilenameAndPath(dir.file("gone.mov"));
        manager->startRecording();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(m_camera->raiseRuntimeError(1205, "The maximum duration was reached."));
        waitForNotifications();
        manager.reset();
        runEventLoop(0.1);
        EXPECT_TRUE(finished.texts.empty());
    }

    // Without a callback parent the end of a recording only stops the session.
    {
        AVManager manager;
        ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
        manager.prepareRecording();
        manager.setFilenameAndPath(dir.file("nobody.mov"));
        manager.startRecording();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        manager.stopRecording();
        ASSERT_TRUE(pumpUntil([&] { return manager.done(); }));
        EXPECT_FALSE(manager.isSessionRunning());
    }

    // The host may destroy the manager from its callback.
    {
        FinishLog finished;
        auto* manager = new AVManager;
        finished.then = [&] { delete manager; };
        manager->setCallbackParent(&finished);
        ASSERT_TRUE(manager->setVideoDeviceId(kCameraID));
        manager->prepareRecording();
        manager->setFilenameAndPath(dir.file("deleted.mov"));
        manager->startRecording();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        manager->stopRecording();
        ASSERT_TRUE(pumpUntil([&] { return !finished.texts.empty(); }));
        EXPECT_FALSE(QTCaptureDevice::deviceWithUniqueID(kCameraID)->isOpen());
    }
}

TEST_F(AVManagerTest, QtkitFinishedWhilePausedWaitsUnlessItCarriesAnError)
{
    {
        AVManager manager;
        FinishLog finished;
        manager.setCallbackParent(&finished);
        ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
        ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
        ASSERT_TRUE(manager.startSession());
        manager.startRecording();
        manager.pauseRecording();
        manager.qtkitFinished(nullptr);
        EXPECT_TRUE(manager.isSessionRunning());
        EXPECT_TRUE(finished.texts.empty());
        manager.unpauseRecording();
        manager.qtkitFinished(nullptr);
        EXPECT_FALSE(manager.isSessionRunning());
        EXPECT_EQ(finished.texts, std::vector<std::string>{""});
    }

    // A device failing during a pause ends the movie: the host hears of it
    // and the report is written, as outside a pause.
    zeltest::TempDir dir;
    AVManager manager;
    FinishLog finished;
    manager.setCallbackParent(&finished);
    ASSERT_TRUE(manager.setVideoDeviceId(kCameraID));
    ASSERT_TRUE(manager.setAudioDeviceAndSourceId(kMicrophoneID, 0));
    manager.prepareRecording();
    manager.setFilenameAndPath(dir.file("paused.mov"));
    manager.startRecording();
    uint64_t first = m_camera->framesDelivered();
    ASSERT_TRUE(waitFor([&] { return m_camera->framesDelivered() >= first + 10; }));
    manager.pauseRecording();
    ASSERT_TRUE(m_camera->raiseRuntimeError(1205, "The maximum duration was reached."));
    waitForNotifications();
    ASSERT_TRUE(pumpUntil([&] { return !finished.texts.empty(); }));
    EXPECT_TRUE(contains(finished.texts[0], "Code=1205")) << finished.texts[0];
    EXPECT_FALSE(manager.isSessionRunning());
    EXPECT_TRUE(std::filesystem::exists(recorderErrorReportPath()));
    EXPECT_EQ(zeltest::probeStreams(dir.file("paused.mov")).size(), 2u);
}

} // namespace
