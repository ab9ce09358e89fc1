#include "ZELCapture/RecorderBuilder.h"

namespace ZELCapture {

std::ostream& operator<<(std::ostream& stream, RecorderBuilder::CaptureOptions const& o)
{
    // The codes go out as numbers: a log line stays readable whatever bytes they hold.
    stream << "Sound Capture Method:" << o.soundCaptureMethod << std::endl;
    stream << "Screen Capture Method:" << o.screenCaptureMethod << std::endl;
    stream << "Camera File:" << o.cameraFile << std::endl;
    stream << "Camera Input:" << o.cameraInput << std::endl;
    stream << "Audio Input:" << o.audioInput << std::endl;
    stream << "Output Format:" << o.outputFormat << std::endl;
    stream << "codec quality:" << o.codecQuality << std::endl;
    stream << "codec type:" << o.codecType << std::endl;
    stream << "pixelFormat:" << o.pixelFormat << std::endl;
    stream << "width:" << o.width << std::endl;
    stream << "height:" << o.height << std::endl;
    stream << "x:" << o.x << std::endl;
    stream << "y:" << o.y << std::endl;
    stream << "fps:" << o.fps << std::endl;
    stream << "cursor capture:" << o.cursorCapture << std::endl;
    return stream;
}

} // namespace ZELCapture
