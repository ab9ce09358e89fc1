// The smallest host: fills a record, has the framework check and build it,
// and says what it got. Built against an installed copy of the framework.
#include <cstdio>
#include <iostream>

#include "ZELCapture/Recorder.h"
#include "ZELCapture/RecorderBuilder.h"
#include "ZELCapture/Version.h"
#include "ZELCapture/ZELException.h"

int main()
{
    ZELCapture::RecorderBuilder::CaptureOptions record{};
    record.screenCaptureMethod = 0; // nothing to grab: no display needed
    record.outputFile = "unused.mov";
    record.fps = 30;
    ZELCapture::Recorder* recorder = ZELCapture::RecorderBuilder::build(record);
    recorder->retain();
    std::printf("ZELCapture %s: %zu inputs\n", ZELCapture::versionString(), recorder->inputs().size());
    recorder->release();

    record.screenCaptureMethod = 2;
    try {
        ZELCapture::RecorderBuilder::validate(record);
    } catch (ZELException const& e) {
        std::printf("refused: %s\n", e.what());
    }
    std::cout << record;
    return 0;
}
