// The Flash branch: the builder makes the Flash controller for output format
// 1, but no screen input for it; a host wires the controller to a screen
// input itself, with the grabber and cursor source the builder makes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ZELCapture/ZELException.h"
#include "core/position/CapturePosition.h"
#include "flash/FlashTestKit.h"
#include "flash/RealTimeSWFCapture.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"
#include "platform/carbon/CarbonEvents.h"
#include "setup/SetupTestKit.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"
#include "support/SWFCheck.h"
#include "support/TestSupport.h"

namespace {

using namespace ZELCapture;
using Options = RecorderBuilder::CaptureOptions;

TEST(RecorderBuilderFlash, FormatOneWithoutAScreenMethodMakesNoFlashController)
{
    zeltest::TempDir dir;
    Options o = setuptest::screenRecord(dir.path());
    o.outputFormat = 1;
    o.outputFile = dir.file("movie.swf");
    o.screenCaptureMethod = 0;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    EXPECT_TRUE(recorder->inputs().empty());
    EXPECT_TRUE(setuptest::filesIn(dir.path()).empty());
}

TEST(RecorderBuilderFlash, AHostWiresTheFlashControllerToAScreenInputItself)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    zeltest::ScopedEnv resources("ZELCAPTURE_RESOURCES", dir.path());
    Options o = setuptest::screenRecord(dir.path());
    o.outputFormat = 1;
    o.outputFile = dir.file("movie.swf");
    o.width = 160;
    o.height = 120;
    o.x = 50;
    o.y = 40;
    o.fps = 10;
    flashtest::writePlayerMovie(dir.file("kestrel_player.swf"), int(o.width), int(o.height));
    zeltest::DrawingClient client;
    client.fillScreen(0x000000);
    client.showPattern(50, 40, 160, 120);

    zeltest::Retained<MonolithicHandler> flash(RecorderBuilder::generateScreenCaptureHandler(o));
    ASSERT_NE(dynamic_cast<RealTimeSWFCapture*>(flash.get()), nullptr);
    // The builder's own screen step knows no screen input for it.
    {
        zeltest::Retained<Recorder> refused(new Recorder);
        EXPECT_THROW(RecorderBuilder::addScreenInput(refused.get(), o, flash.get()), ZELException);
        EXPECT_TRUE(refused->inputs().empty());
    }

    tagZELImageFormat format{o.width, o.height, uint32_t(o.pixelFormat), 4};
    zeltest::Retained<CapturePosition> origin(new CapturePosition(o.x, o.y));
    zeltest::Retained<ScreenCapture> grabber(RecorderBuilder::generateScreenCapture(o, format, origin.get()));
    zeltest::Retained<Recorder> recorder(new Recorder);
    auto* input = new ActorScreenInputToMOVHandler(grabber.get(), RecorderBuilder::generateCursorCapture(o),
                                                   ZELRectCreate(50, 40, 160, 120), o.fps, uint32_t(o.pixelFormat),
                                                   4, false);
    recorder->addInput(input, static_cast<VideoCaptureHandler*>(flash.get()));
    recorder->prepareRecording();
    recorder->startRecording();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until)
        RunCurrentEventLoop(0.05);
    recorder->stopRecording();

    ASSERT_TRUE(std::filesystem::exists(o.outputFile));
    zeltest::SWFCheck check = zeltest::checkSWF(o.outputFile);
    EXPECT_EQ(check.error, "");
    EXPECT_GT(check.headerInt("frameCount"), 1);
}

} // namespace
