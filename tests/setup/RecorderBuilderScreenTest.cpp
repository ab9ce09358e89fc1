// The screen routes and side files the builder makes from a record: the
// inputs and handlers by type, the paths they write, the region file, and a
// build that fails part way leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ZELCapture/PollingInput.h"
#include "ZELCapture/ZELException.h"
#include "core/cursor/NSCursorCapture.h"
#include "core/cursor/QDCursorCapture.h"
#include "core/inputs/CursorActionPoller.h"
#include "core/inputs/CursorLocationPoller.h"
#include "core/inputs/DirtyRectInput.h"
#include "core/inputs/FrontMostWindowPoller.h"
#include "core/position/CapturePosition.h"
#include "core/screen/DirtyRectCapture.h"
#include "core/screen/FullFrameCapture.h"
#include "core/sidefiles/BinaryWriter.h"
#include "core/sidefiles/SideFileReader.h"
#include "inputs/slides/PresentationDataPoller.h"
#include "inputs/slides/PresentationDataWriter.h"
#include "output/PembleHandler.h"
#include "output/RealTimeKARVCapture.h"
#include "output/RealTimeQTCapture.h"
#include "output/actors/ActorScreenInputToDeltaRLEZlib.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"
#include "output/actors/ActorScreenInputToPembleHandler.h"
#include "platform/carbon/CarbonEvents.h"
#include "setup/BuilderPaths.h"
#include "setup/SetupTestKit.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"
#include "support/TestSupport.h"

namespace {

using namespace ZELCapture;
using Options = RecorderBuilder::CaptureOptions;
using setuptest::handlersOf;
using setuptest::inputsOf;

using LocationWriter = BinaryWriter<CursorLocationPoller, CGPoint>;
using WindowWriter = BinaryWriter<FrontMostWindowPoller, CGRect>;
using ActionWriter = BinaryWriter<CursorActionPoller, int>;
using DirtyRectWriter = BinaryWriter<DirtyRectInput, DirtyRectArray>;

template <class Writer>
std::string pathOfOnly(MediaInput* input)
{
    auto writers = handlersOf<Writer>(input);
    return writers.size() == 1 ? writers[0]->path() : "(" + std::to_string(writers.size()) + " writers)";
}

// What every record with a screen method gets besides its screen input.
void expectSideFileInputs(Recorder* recorder, std::string const& folder)
{
    auto polling = inputsOf<PollingInput>(recorder);
    ASSERT_GE(polling.size(), 1u);
    EXPECT_EQ(pathOfOnly<LocationWriter>(polling[0]), folder + "/cursorlocation.dat");
    EXPECT_EQ(pathOfOnly<WindowWriter>(polling[0]), folder + "/frontmost.dat");
    auto actions = handlersOf<ActionWriter>(polling[0]);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->path(), folder + "/cursoraction.dat");
    EXPECT_TRUE(actions[0]->m_flushEveryRecord) << "clicks reach the file at once";
    EXPECT_FALSE(handlersOf<LocationWriter>(polling[0])[0]->m_flushEveryRecord);

    auto dirty = inputsOf<DirtyRectInput>(recorder);
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(pathOfOnly<DirtyRectWriter>(dirty[0]), folder + "/dirtyrect.dat");

    // The slides poll on an input of their own, so a slow presentation
    // application holds up no other side file.
    ASSERT_EQ(polling.size(), 2u);
    EXPECT_EQ(handlersOf<PresentationDataWriter>(polling[1]).size(), 1u);
    EXPECT_EQ(handlersOf<PresentationDataWriter>(polling[0]).size(), 0u);
    EXPECT_EQ(handlersOf<LocationWriter>(polling[1]).size(), 0u);
}

struct ScreenCase {
    const char* name;
    int screenMethod;
    unsigned long pixelFormat;
};

class RecorderBuilderQuickTimeRoute : public testing::TestWithParam<ScreenCase> {};

TEST_P(RecorderBuilderQuickTimeRoute, MakesTheMovieControllerScreenInputAndSideFiles)
{
    ZEL_USE_PRIVATE_DISPLAY();
    ScreenCase const& c = GetParam();
    zeltest::TempDir dir;
    Options o = setuptest::screenRecord(dir.path());
    o.screenCaptureMethod = c.screenMethod;
    o.pixelFormat = c.pixelFormat;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));

    auto inputs = recorder->inputs();
    ASSERT_EQ(inputsOf<ActorScreenInputToMOVHandler>(recorder.get()).size(), 1u);
    EXPECT_EQ(inputs.front(), inputsOf<ActorScreenInputToMOVHandler>(recorder.get())[0]) << "the screen comes first";
    auto* screen = inputsOf<ActorScreenInputToMOVHandler>(recorder.get())[0];
    EXPECT_EQ(handlersOf<RealTimeQTCapture>(screen).size(), 1u);
    EXPECT_EQ(screen->getPixelFormat(), c.pixelFormat) << "the route is told the grabber's format";
    EXPECT_EQ(screen->getRect().width, 320);
    EXPECT_EQ(screen->getRect().height, 240);
    EXPECT_EQ(screen->getFrameRate(), 20u);
    expectSideFileInputs(recorder.get(), dir.path());

    // Made now: the movie and the region file; no recovery file on this route.
    EXPECT_TRUE(std::filesystem::exists(o.outputFile));
    EXPECT_FALSE(std::filesystem::exists(dir.file("screen.bif")));
    auto region = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", "region",
                                dir.file("recordingregion.dat")});
    EXPECT_EQ(region.exitCode, 0) << region.output;
    EXPECT_EQ(region.output, "region 10.5 20.0 320.0 240.0\n");
    struct stat info {};
    ASSERT_EQ(stat(dir.file("recordingregion.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Grabbers, RecorderBuilderQuickTimeRoute,
                         testing::Values(ScreenCase{"WholeAreaBGRA", 1, setuptest::fourCC("BGRA")},
                                         ScreenCase{"WholeAreaRGBA", 1, setuptest::fourCC("RGBA")},
                                         ScreenCase{"ChangedRectanglesBGRA", 3, setuptest::fourCC("BGRA")}),
                         [](auto const& info) { return std::string(info.param.name); });

// The encoding routes: their screen input and controller, told the grabber's
// format, and the screen recovery file in the metadata folder.
template <class Input, class Controller>
void expectEncodedRoute(Options o, std::string const& dir)
{
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    auto screen = inputsOf<Input>(recorder.get());
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(recorder->inputs().front(), screen[0]);
    EXPECT_EQ(handlersOf<Controller>(screen[0]).size(), 1u);
    EXPECT_EQ(screen[0]->getPixelFormat(), o.pixelFormat);
    EXPECT_EQ(screen[0]->getFrameRate(), o.fps);
    expectSideFileInputs(recorder.get(), dir);
    EXPECT_TRUE(std::filesystem::exists(o.outputFile));
    EXPECT_TRUE(std::filesystem::exists(dir + "/screen.bif"));
    EXPECT_FALSE(std::filesystem::exists(o.cameraFile)) << "no camera, no microphone: no camera movie";
    // A short recording leaves every file the route writes.
    recorder->prepareRecording();
    recorder->startRecording();
    RunCurrentEventLoop(0.4);
    recorder->stopRecording();
    EXPECT_GT(handlersOf<Controller>(screen[0])[0]->getNumScreenFramesWritten(), 0);
}

TEST(RecorderBuilderEncodedRoutes, KARVMakesItsScreenInputControllerAndRecoveryFile)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    Options o = setuptest::screenRecord(dir.path());
    o.outputFormat = 2;
    o.screenCaptureMethod = 3;
    expectEncodedRoute<ActorScreenInputToDeltaRLEZlib, RealTimeKARVCapture>(o, dir.path());
    EXPECT_FALSE(std::filesystem::exists(dir.file("cursorImageData.dat"))) << "the zel2 route's alone";
}

TEST(RecorderBuilderEncodedRoutes, Zel2MakesItsScreenInputControllerRecoveryFileAndCursorStream)
{
    ZEL_USE_PRIVATE_DISPLAY();
    for (const char* format : {"BGRA", "RGBA"}) {
        zeltest::TempDir dir;
        Options o = setuptest::screenRecord(dir.path());
        o.outputFormat = 3;
        o.cursorCapture = 1;
        o.pixelFormat = format[0] == 'B' ? setuptest::fourCC("BGRA") : setuptest::fourCC("RGBA");
        expectEncodedRoute<ActorScreenInputToPembleHandler, PembleHandler>(o, dir.path());
        EXPECT_TRUE(std::filesystem::exists(dir.file("cursorImageData.dat"))) << format;
    }
}

TEST(RecorderBuilderScreen, AGrabberAndACursorSourcePerMethod)
{
    ZEL_USE_PRIVATE_DISPLAY();
    Options o = setuptest::screenRecord("/nowhere");
    tagZELImageFormat format{320, 240, uint32_t(setuptest::fourCC("RGBA")), 4};
    zeltest::Retained<CapturePosition> origin(new CapturePosition(10, 20));
    struct GrabberCase {
        int method;
        bool whole;
        bool changed;
    };
    for (GrabberCase g : {GrabberCase{1, true, false}, GrabberCase{3, false, true}}) {
        o.screenCaptureMethod = g.method;
        zeltest::Retained<ScreenCapture> grabber(RecorderBuilder::generateScreenCapture(o, format, origin.get()));
        EXPECT_EQ(dynamic_cast<FullFrameCapture*>(grabber.get()) != nullptr, g.whole) << g.method;
        EXPECT_EQ(dynamic_cast<DirtyRectCaptureDirect*>(grabber.get()) != nullptr, g.changed) << g.method;
        EXPECT_EQ(grabber->getFormat().pixelFormat, format.pixelFormat);
        EXPECT_EQ(grabber->getOrigin(), origin.get());
    }
    for (int method : {0, 2, 4}) {
        o.screenCaptureMethod = method;
        EXPECT_EQ(RecorderBuilder::generateScreenCapture(o, format, origin.get()), nullptr) << method;
    }

    o.cursorCapture = 1;
    zeltest::Retained<CursorCapture> appKit(RecorderBuilder::generateCursorCapture(o));
    EXPECT_NE(dynamic_cast<NSCursorCapture*>(appKit.get()), nullptr);
    o.cursorCapture = 2;
    zeltest::Retained<CursorCapture> quickDraw(RecorderBuilder::generateCursorCapture(o));
    EXPECT_NE(dynamic_cast<QDCursorCapture*>(quickDraw.get()), nullptr);
    for (int none : {0, 3, -1}) {
        o.cursorCapture = none;
        EXPECT_EQ(RecorderBuilder::generateCursorCapture(o), nullptr) << none;
    }
}

TEST(RecorderBuilderScreen, NoScreenMethodMeansNoScreenNoSideFilesNoRegionFile)
{
    zeltest::TempDir dir;
    Options o = setuptest::screenRecord(dir.path());
    o.screenCaptureMethod = 0;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    EXPECT_TRUE(recorder->inputs().empty());
    EXPECT_EQ(setuptest::filesIn(dir.path()), std::set<std::string>());
}

TEST(RecorderBuilderPaths, FollowTheMetaDataDirectory)
{
    Options o = setuptest::screenRecord("/a/b");
    EXPECT_EQ(BuilderPaths::metaDataPath(o.metaDataDirectory), "/a/b");
    EXPECT_EQ(BuilderPaths::screenRecoveryPath(o), "/a/b/screen.bif");
    EXPECT_EQ(BuilderPaths::cameraRecoveryPath(o), "/a/b/camera.bif");
    EXPECT_EQ(BuilderPaths::cursorImageStreamPath(o), "/a/b/cursorImageData.dat");
    EXPECT_EQ(BuilderPaths::metaDataPath(o.metaDataDirectory) + "/cursorlocation.dat", "/a/b/cursorlocation.dat");

    o.metaDataDirectory.clear();
    EXPECT_EQ(BuilderPaths::metaDataPath(o.metaDataDirectory) + "/cursorlocation.dat", "/tmp//cursorlocation.dat");
    EXPECT_EQ(BuilderPaths::screenRecoveryPath(o), "") << "no recovery file";
    EXPECT_EQ(BuilderPaths::cameraRecoveryPath(o), "");
    EXPECT_EQ(BuilderPaths::cursorImageStreamPath(o), "/tmp/cursorImageData.dat");
}

TEST(RecorderBuilderPaths, TheSystemSoundFileGoesBesideTheScreenMovie)
{
    struct Case {
        const char* output;
        const char* extension;
        const char* expected;
    };
    for (Case c : {Case{"/a/b/movie.mov", "wav", "/a/b/audiotrack0.wav"},
                   Case{"/a/b/movie.mov", "mov", "/a/b/audiotrack0.mov"}, Case{"/movie.mov", "wav", "/audiotrack0.wav"},
                   Case{"movie.mov", "wav", "audiotrack0.wav"}, Case{"rel/dir/m.mov", "mov", "rel/dir/audiotrack0.mov"},
                   Case{"/a/b/", "wav", "/a/audiotrack0.wav"}, Case{"/a//b/m.mov", "wav", "/a//b/audiotrack0.wav"}})
        EXPECT_EQ(BuilderPaths::createSysAudioFilename(c.output, c.extension), c.expected) << c.output;
}

// The region file is opened the way side files in shared folders are: a link
// planted at its name is not followed, and what is not a regular file is refused.
TEST(RecorderBuilderRegionFile, APlantedLinkOrFolderRefusesTheBuildAndLeavesNothingBehind)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    Options o = setuptest::screenRecord(dir.path());
    // The display connection's own threads start with the first grabber and stay.
    { zeltest::Retained<Recorder> warm(RecorderBuilder::build(o)); }

    struct Planted {
        const char* name;
        std::function<void(std::string const&)> plant;
    };
    const std::string victim = dir.file("victim");
    zeltest::writeFile(victim, "keep me");
    const Planted planted[] = {
        {"link", [&](std::string const& at) { ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0); }},
        {"dangling link", [&](std::string const& at) { ASSERT_EQ(symlink((victim + ".new").c_str(), at.c_str()), 0); }},
        {"folder", [](std::string const& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }},
        {"fifo", [](std::string const& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    for (Planted const& p : planted) {
        const std::string region = dir.file("recordingregion.dat");
        std::filesystem::remove_all(region);
        p.plant(region);
        const int threads = setuptest::threadCount();
        try {
            zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
            ADD_FAILURE() << p.name << ": built";
        } catch (SetupException const& e) {
            EXPECT_NE(std::string(e.what()).find("recording-region file"), std::string::npos) << e.what();
        }
        zeltest::Retained<Recorder> host(new Recorder);
        EXPECT_THROW(RecorderBuilder::build(host.get(), o), SetupException) << p.name;
        EXPECT_TRUE(host->inputs().empty()) << p.name << ": the host's recorder holds what it held";
        EXPECT_EQ(setuptest::threadCount(), threads) << p.name << ": every thread made was ended";
        EXPECT_EQ(zeltest::readFile(victim), "keep me") << p.name;
        EXPECT_FALSE(std::filesystem::exists(victim + ".new")) << p.name;
    }
}

TEST(RecorderBuilderRegionFile, AnOldRegionFileIsTruncatedAndRewritten)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    zeltest::writeFile(dir.file("recordingregion.dat"), std::string(100, 'x'));
    Options o = setuptest::screenRecord(dir.path());
    o.x = 100;
    o.y = 0.25;
    o.width = 1800;
    o.height = 1000;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    auto region = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", "region",
                                dir.file("recordingregion.dat")});
    EXPECT_EQ(region.output, "region 100.0 0.25 1800.0 1000.0\n");
}

} // namespace
