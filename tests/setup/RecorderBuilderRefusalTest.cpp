// Records the builder cannot build are refused with a fixed text before
// anything is made: no file, no thread, nothing added to the host's Recorder.
#include <gtest/gtest.h>

#include <functional>

#include "ZELCapture/ZELException.h"
#include "setup/SetupTestKit.h"
#include "support/Retained.h"
#include "support/ScopedSettings.h"
#include "support/TestSupport.h"

namespace {

using ZELCapture::Recorder;
using ZELCapture::RecorderBuilder;
using Options = RecorderBuilder::CaptureOptions;

struct Refusal {
    const char* name;
    std::function<void(Options&)> change;
    const char* text;
};

const char* const kMicrophoneWithoutID = "RecorderBuilder: a microphone is wanted but no microphone ID is given";
const char* const kCameraMovieWithoutPath =
    "RecorderBuilder: the camera movie, which carries the camera and the microphone, has no path";

const Refusal kRefusals[] = {
    {"screen method 2", [](Options& o) { o.screenCaptureMethod = 2; }, "RecorderBuilder: unknown screen capture method"},
    {"screen method -1", [](Options& o) { o.screenCaptureMethod = -1; }, "RecorderBuilder: unknown screen capture method"},
    {"output format 4", [](Options& o) { o.outputFormat = 4; }, "RecorderBuilder: unknown output format"},
    {"output format -1", [](Options& o) { o.outputFormat = -1; }, "RecorderBuilder: unknown output format"},
    {"Flash with a screen method", [](Options& o) { o.outputFormat = 1; },
     "RecorderBuilder: the Flash output has no screen input here; a host assembles a Flash recording from "
     "generateScreenCaptureHandler itself"},
    {"Flash with changed-rectangle grabbing", [](Options& o) { o.outputFormat = 1; o.screenCaptureMethod = 3; },
     "RecorderBuilder: the Flash output has no screen input here; a host assembles a Flash recording from "
     "generateScreenCaptureHandler itself"},
    {"microphone without an ID", [](Options& o) { o.soundCaptureMethod = 1; }, kMicrophoneWithoutID},
    {"both sounds without a microphone ID", [](Options& o) { o.soundCaptureMethod = 3; }, kMicrophoneWithoutID},
    {"microphone without a camera movie path",
     [](Options& o) { o.soundCaptureMethod = 1; o.audioInput = "mic-1"; o.cameraFile.clear(); }, kCameraMovieWithoutPath},
    {"microphone ID alone without a camera movie path",
     [](Options& o) { o.audioInput = "mic-1"; o.cameraFile.clear(); }, kCameraMovieWithoutPath},
    {"camera without a camera movie path", [](Options& o) { o.cameraInput = "cam-1"; o.cameraFile.clear(); },
     kCameraMovieWithoutPath},
    {"fps 0", [](Options& o) { o.fps = 0; }, "RecorderBuilder: fps must be 1 to 1000"},
    {"fps 1001", [](Options& o) { o.fps = 1001; }, "RecorderBuilder: fps must be 1 to 1000"},
    {"no width", [](Options& o) { o.width = 0; }, "RecorderBuilder: the capture area is empty"},
    {"no height", [](Options& o) { o.height = 0; }, "RecorderBuilder: the capture area is empty"},
    {"pixel format 32", [](Options& o) { o.pixelFormat = 32; },
     "RecorderBuilder: the screen grabber fills 'BGRA' or 'RGBA' pixels only"},
    {"KARV in RGBA", [](Options& o) { o.outputFormat = 2; o.pixelFormat = setuptest::fourCC("RGBA"); },
     "RecorderBuilder: the KARV stream takes 'BGRA' pixels only"},
    {"sound method 4", [](Options& o) { o.soundCaptureMethod = 4; }, "RecorderBuilder: unknown sound capture method"},
    {"camera at 0 fps", [](Options& o) { o.cameraInput = "cam-1"; o.cameraFps = 0; },
     "RecorderBuilder: the camera frame rate must be above 0"},
    {"camera without a size", [](Options& o) { o.cameraInput = "cam-1"; o.cameraHeight = 0; },
     "RecorderBuilder: the camera frame size is empty"},
};

// Runs `call`, which must throw ZELException with exactly `text`.
void expectRefused(std::function<void()> const& call, std::string const& text, std::string const& what)
{
    try {
        call();
        ADD_FAILURE() << what << ": not refused";
    } catch (ZELException const& e) {
        EXPECT_EQ(std::string(e.what()), text) << what;
    } catch (std::exception const& e) {
        ADD_FAILURE() << what << ": " << e.what() << " is no ZELException";
    }
}

TEST(RecorderBuilderRefusal, EachBadRecordIsRefusedWithItsTextBeforeAnythingIsMade)
{
    for (Refusal const& r : kRefusals) {
        zeltest::TempDir dir;
        Options o = setuptest::screenRecord(dir.path());
        r.change(o);
        const int threads = setuptest::threadCount();

        expectRefused([&] { RecorderBuilder::validate(o); }, r.text, r.name);
        expectRefused([&] { RecorderBuilder::build(o); }, r.text, r.name);
        zeltest::Retained<Recorder> host(new Recorder);
        expectRefused([&] { RecorderBuilder::build(host.get(), o); }, r.text, r.name);

        EXPECT_TRUE(host->inputs().empty()) << r.name;
        EXPECT_EQ(setuptest::filesIn(dir.path()), std::set<std::string>()) << r.name << ": files were made";
        EXPECT_EQ(setuptest::threadCount(), threads) << r.name << ": threads were started";
    }
}

TEST(RecorderBuilderRefusal, OutputFormatAndScreenFieldsDoNotMatterWithoutAScreen)
{
    zeltest::TempDir dir;
    Options o = setuptest::screenRecord(dir.path());
    o.screenCaptureMethod = 0;
    for (int format : {1, 4, -1}) {
        o.outputFormat = format;
        o.fps = 0;
        o.width = 0;
        o.pixelFormat = 7;
        zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
        EXPECT_TRUE(recorder->inputs().empty()) << format;
    }
    EXPECT_EQ(setuptest::filesIn(dir.path()), std::set<std::string>());
}

TEST(RecorderBuilderRefusal, AnUnknownSoundDeviceSettingRefusesTheMicrophoneOnly)
{
    const std::string text = "RecorderBuilder: the setting RecorderBuilder::useQTAudioInput must be -1, 0 or 1";
    for (const char* value : {"{\"RecorderBuilder::useQTAudioInput\": 2}", "{\"RecorderBuilder::useQTAudioInput\": -2}",
                              "{\"RecorderBuilder::useQTAudioInput\": 100}"}) {
        zeltest::ScopedSettings setting(value);
        zeltest::TempDir dir;
        Options o = setuptest::screenRecord(dir.path());
        o.soundCaptureMethod = 1;
        o.audioInput = "mic-1";
        expectRefused([&] { RecorderBuilder::build(o); }, text, value);
        o.soundCaptureMethod = 0; // a named microphone is recorded all the same
        expectRefused([&] { RecorderBuilder::build(o); }, text, value);
        EXPECT_EQ(setuptest::filesIn(dir.path()), std::set<std::string>()) << value;

        // Without a microphone the setting is never asked.
        o.audioInput.clear();
        o.screenCaptureMethod = 0;
        EXPECT_NO_THROW(RecorderBuilder::validate(o)) << value;
    }
    for (const char* value : {"{\"RecorderBuilder::useQTAudioInput\": -1}", "{\"RecorderBuilder::useQTAudioInput\": 0}",
                              "{\"RecorderBuilder::useQTAudioInput\": 1}", "{}"}) {
        zeltest::ScopedSettings setting(value);
        Options o = setuptest::screenRecord("/nowhere");
        o.soundCaptureMethod = 1;
        o.audioInput = "mic-1";
        EXPECT_NO_THROW(RecorderBuilder::validate(o)) << value;
    }
}

} // namespace
