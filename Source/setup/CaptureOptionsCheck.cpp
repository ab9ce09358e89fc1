// The whole record is checked before anything is made, so a refused record
// leaves no movie file, device or thread behind.
#include "ZELCapture/RecorderBuilder.h"

#include "ZELCapture/ZELException.h"
#include "core/foundation/ImageFormat.h"
#include "setup/SoundDeviceChoice.h"

namespace ZELCapture {

namespace {

bool screenWanted(RecorderBuilder::CaptureOptions const& o) { return o.screenCaptureMethod != 0; }

void checkScreen(RecorderBuilder::CaptureOptions const& o)
{
    if (o.screenCaptureMethod != 1 && o.screenCaptureMethod != 3)
        throw ZELException("RecorderBuilder: unknown screen capture method");
    if (o.outputFormat < 0 || o.outputFormat > 3)
        throw ZELException("RecorderBuilder: unknown output format");
    if (o.outputFormat == 1)
        throw ZELException("RecorderBuilder: the Flash output has no screen input here; a host assembles a Flash "
                           "recording from generateScreenCaptureHandler itself");
    // 0 would make the frame period infinite (and the side files' poll rate 0).
    if (o.fps < 1 || o.fps > 1000)
        throw ZELException("RecorderBuilder: fps must be 1 to 1000");
    if (o.width == 0 || o.height == 0)
        throw ZELException("RecorderBuilder: the capture area is empty");
    // The grabber fills these two byte orders; a route labelled with another
    // would swap the colours.
    if (o.pixelFormat != kZELPixelFormatBGRA && o.pixelFormat != kZELPixelFormatRGBA)
        throw ZELException("RecorderBuilder: the screen grabber fills 'BGRA' or 'RGBA' pixels only");
    if (o.outputFormat == 2 && o.pixelFormat != kZELPixelFormatBGRA)
        throw ZELException("RecorderBuilder: the KARV stream takes 'BGRA' pixels only");
}

void checkCameraMovie(RecorderBuilder::CaptureOptions const& o)
{
    const bool microphone = microphoneWanted(o);
    if ((o.soundCaptureMethod == 1 || o.soundCaptureMethod == 3) && o.audioInput.empty())
        throw ZELException("RecorderBuilder: a microphone is wanted but no microphone ID is given");
    if (o.cameraFile.empty())
        throw ZELException("RecorderBuilder: the camera movie, which carries the camera and the microphone, has no "
                           "path");
    if (!o.cameraInput.empty()) {
        if (o.cameraFps == 0)
            throw ZELException("RecorderBuilder: the camera frame rate must be above 0");
        if (o.cameraWidth == 0 || o.cameraHeight == 0)
            throw ZELException("RecorderBuilder: the camera frame size is empty");
    }
    if (microphone)
        soundDeviceSetting(); // throws for a value it does not know
}

} // namespace

void RecorderBuilder::validate(CaptureOptions const& o)
{
    if (o.soundCaptureMethod < 0 || o.soundCaptureMethod > 3)
        throw ZELException("RecorderBuilder: unknown sound capture method");
    if (screenWanted(o))
        checkScreen(o);
    if (cameraMovieWanted(o))
        checkCameraMovie(o);
}

} // namespace ZELCapture
