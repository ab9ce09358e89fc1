#include <gtest/gtest.h>

#include <sstream>

#include "setup/SetupTestKit.h"

namespace {

using ZELCapture::RecorderBuilder;

TEST(CaptureOptionsPrinter, WritesTheMainFieldsOneLineEachWithCodesAsNumbers)
{
    RecorderBuilder::CaptureOptions o = setuptest::screenRecord("/a/b");
    o.soundCaptureMethod = 3;
    o.screenCaptureMethod = 3;
    o.cameraFile = "/a/b/cam.mov";
    o.cameraInput = "cam-1";
    o.audioInput = "mic 2";
    o.outputFormat = 2;
    o.codecQuality = 1023;
    o.codecType = setuptest::fourCC("avc1");
    o.pixelFormat = setuptest::fourCC("BGRA");
    o.width = 1280;
    o.height = 720;
    o.x = 10.5;
    o.y = -20;
    o.fps = 30;
    o.cursorCapture = 2;

    std::ostringstream out;
    std::ostream& returned = out << o;
    EXPECT_EQ(&returned, &out);
    EXPECT_EQ(out.str(), "Sound Capture Method:3\n"
                         "Screen Capture Method:3\n"
                         "Camera File:/a/b/cam.mov\n"
                         "Camera Input:cam-1\n"
                         "Audio Input:mic 2\n"
                         "Output Format:2\n"
                         "codec quality:1023\n"
                         "codec type:1635148593\n"
                         "pixelFormat:1111970369\n"
                         "width:1280\n"
                         "height:720\n"
                         "x:10.5\n"
                         "y:-20\n"
                         "fps:30\n"
                         "cursor capture:2\n");
}

TEST(CaptureOptionsPrinter, PrintsEmptyTextsAsEmptyValues)
{
    RecorderBuilder::CaptureOptions o = setuptest::screenRecord("/d");
    o.cameraFile.clear();
    std::ostringstream out;
    out << o;
    EXPECT_NE(out.str().find("\nCamera File:\nCamera Input:\nAudio Input:\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("metaData"), std::string::npos) << "the other fields are not printed";
}

} // namespace
