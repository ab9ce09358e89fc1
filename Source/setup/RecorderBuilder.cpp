// build and the screen steps: the output controller, the grabber, the cursor
// source, the actor screen input of the route, and the side-file inputs.
#include "ZELCapture/RecorderBuilder.h"

#include <memory>

#include "ZELCapture/PollingInput.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "core/cursor/CGSLiveCursorProperties.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/cursor/NSCursorCapture.h"
#include "core/cursor/QDCursorCapture.h"
#include "core/foundation/ImageFormat.h"
#include "core/inputs/CursorActionPoller.h"
#include "core/inputs/CursorLocationPoller.h"
#include "core/inputs/DirtyRectInput.h"
#include "core/inputs/FrontMostWindowPoller.h"
#include "core/position/CapturePosition.h"
#include "core/screen/DirtyRectCapture.h"
#include "core/screen/FullFrameCapture.h"
#include "core/sidefiles/BinaryWriter.h"
#include "flash/RealTimeSWFCapture.h"
#include "inputs/camera/DeviceSessionLink.h"
#include "inputs/camera/QTCameraInput.h"
#include "inputs/slides/PresentationDataPoller.h"
#include "inputs/slides/PresentationDataWriter.h"
#include "output/PembleHandler.h"
#include "output/RealTimeKARVCapture.h"
#include "output/RealTimeQTCapture.h"
#include "output/actors/ActorScreenInputToDeltaRLEZlib.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"
#include "output/actors/ActorScreenInputToPembleHandler.h"
#include "output/karv/DeltaRLEZlibStrategy.h"
#include "platform/quicktime/MacTypes.h"
#include "setup/BuilderPaths.h"
#include "setup/Held.h"
#include "setup/OwningScreenInput.h"
#include "setup/RecordingRegionFile.h"
#include "setup/SoundDeviceChoice.h"

namespace ZELCapture {

namespace {

constexpr unsigned kBytesPerPixel = 4;
const unsigned kAudioFormat = FOUR_CHAR_CODE("aacl");

// The steps of build, into `recorder`, for a record already validated.
void assemble(Recorder* recorder, RecorderBuilder::CaptureOptions const& o);

// A recorder nobody holds yet (count 0) goes with everything in it.
void discard(Recorder* recorder)
{
    recorder->retain();
    recorder->release();
}

// Adds a screen input of an encoding route: the controller learns the input
// as its video source, the input hands it the encoded frames.
template <class Input>
void addEncodedScreenInput(Recorder* recorder, Held<Input> const& input, MonolithicHandler* handler)
{
    recorder->addInput(static_cast<MediaInput*>(input.get()));
    static_cast<VideoCaptureHandler*>(handler)->addInput(input.get());
    input->setCaptureHandler(static_cast<CompressedVideoCaptureHandler*>(handler));
}

// The route's screen input on the grabber and cursor source, added with the
// route's controller. The route is told the grabber's own pixel format, so
// frames are never labelled with another.
void addActorScreenCapture(RecorderBuilder::CaptureOptions const& o, ScreenCapture* screenCapture,
                           CursorCapture* cursorCapture, MonolithicHandler* handler, Recorder* recorder)
{
    const tagZELRect rect =
        ZELRectCreate(static_cast<int>(o.x), static_cast<int>(o.y), static_cast<int>(o.width), static_cast<int>(o.height));
    const uint32_t pixelFormat = screenCapture->getFormat().pixelFormat;
    switch (o.outputFormat) {
    case 0: {
        using Input = OwningScreenInput<ActorScreenInputToMOVHandler, VideoCaptureHandler>;
        Held<Input> input(new Input(screenCapture, cursorCapture, rect, o.fps, pixelFormat, kBytesPerPixel,
                                    o.burnInCursor));
        recorder->addInput(input.get(), static_cast<VideoCaptureHandler*>(handler));
        return;
    }
    case 2: {
        using Input = OwningScreenInput<ActorScreenInputToDeltaRLEZlib, CompressedVideoCaptureHandler>;
        Held<Input> input(new Input(screenCapture, cursorCapture, rect, o.fps, o.keyFrameRate, o.keyFrameDataThreshold,
                                    pixelFormat, kBytesPerPixel, o.burnInCursor));
        addEncodedScreenInput(recorder, input, handler);
        return;
    }
    case 3: {
        using Input = OwningScreenInput<ActorScreenInputToPembleHandler, CompressedVideoCaptureHandler>;
        Held<Input> input(new Input(screenCapture, cursorCapture, rect, o.fps, pixelFormat, kBytesPerPixel,
                                    o.burnInCursor));
        addEncodedScreenInput(recorder, input, handler);
        return;
    }
    default:
        throw ZELException("RecorderBuilder: unknown output format");
    }
}

template <class Poller, class T>
void addPollerWithFile(PollingInput* input, Held<Poller> poller, std::string const& path, bool flushEveryRecord)
{
    auto* writer = new BinaryWriter<Poller, T>(path);
    writer->m_flushEveryRecord = flushEveryRecord;
    poller->setCaptureHandler(writer); // retains it
    input->addPoller(poller.get());
}

void assemble(Recorder* recorder, RecorderBuilder::CaptureOptions const& o)
{
    if (o.screenCaptureMethod != 0) {
        Held<MonolithicHandler> handler(RecorderBuilder::generateScreenCaptureHandler(o));
        RecorderBuilder::addScreenInput(recorder, o, handler.get());
    }
    // The recordings first, the side-file inputs last: the Recorder stops its
    // inputs in order, and a sound or camera recording ends where its stop
    // comes, so it must not wait for the side-file inputs' threads to end
    // (up to a poll period each), or it outlasts the screen movie by that.
    if (o.soundCaptureMethod == 2 || o.soundCaptureMethod == 3) {
        Held<AudioCaptureHandler> systemSound(RecorderBuilder::generateSystemAudioCaptureHandler(o));
        RecorderBuilder::addSystemAudioInput(recorder, o, systemSound.get());
    }
    if (cameraMovieWanted(o)) {
        // The microphone always goes into the camera movie, camera or not.
        Held<MonolithicHandler> cameraMovie(RecorderBuilder::generateCameraCaptureHandler(o));
        // One session for camera and microphone; the inputs retain it, the
        // pool ends the builder's reference.
        AutoreleaseScope pool;
        QTCaptureSession* session = QTCameraInput::createCaptureSession();
        if (!o.cameraInput.empty())
            RecorderBuilder::addCameraInput(recorder, o, cameraMovie.get(), session);
        if (microphoneWanted(o))
            RecorderBuilder::addSoundDeviceInput(recorder, o, cameraMovie.get(), session);
    }
    if (o.screenCaptureMethod != 0)
        RecorderBuilder::addMetaDataInput(o, recorder);
}

} // namespace

Recorder* RecorderBuilder::build(CaptureOptions const& options)
{
    validate(options);
    auto* recorder = new Recorder;
    try {
        assemble(recorder, options);
    } catch (...) {
        discard(recorder);
        throw;
    }
    return recorder;
}

void RecorderBuilder::build(Recorder* recorder, CaptureOptions const& options)
{
    validate(options);
    // Built aside and moved over once complete: a throw part way leaves the
    // host's recorder as it was.
    Held<Recorder> aside(new Recorder);
    assemble(aside.get(), options);
    for (MediaInput* input : aside->inputs())
        recorder->addInput(input);
}

MonolithicHandler* RecorderBuilder::generateScreenCaptureHandler(CaptureOptions const& o)
{
    switch (o.outputFormat) {
    case 0:
        return new RealTimeQTCapture(o.outputFile, o.width, o.height, o.codecType, o.codecQuality, o.keyFrameRate,
                                     o.pixelFormat, false, std::string(), kAudioFormat);
    case 1:
        // The one place the builder meets the Flash output: build has no
        // screen input for it, a host wires this controller itself.
        return new RealTimeSWFCapture(o.outputFile, o.width, o.height, o.keyFrameRate, o.pixelFormat, false,
                                      std::string(), false);
    case 2: {
        // The controller neither uses nor keeps the strategy: it is the builder's to free.
        std::unique_ptr<DeltaRLEZlibStrategy> strategy(DeltaRLEZlibStrategy::create());
        return new RealTimeKARVCapture(o.outputFile, o.width, o.height, o.keyFrameRate, o.reserved64, o.pixelFormat,
                                       strategy.get(), BuilderPaths::screenRecoveryPath(o));
    }
    case 3:
        return new PembleHandler(o.outputFile, BuilderPaths::cursorImageStreamPath(o), o.width, o.height,
                                 o.keyFrameRate, o.pixelFormat, BuilderPaths::screenRecoveryPath(o), kAudioFormat);
    default:
        throw ZELException("RecorderBuilder: unknown output format");
    }
}

void RecorderBuilder::addScreenInput(Recorder* recorder, CaptureOptions const& o, MonolithicHandler* handler)
{
    if (o.screenCaptureMethod == 0)
        return;
    tagZELImageFormat format{o.width, o.height, static_cast<uint32_t>(o.pixelFormat), kBytesPerPixel};
    Held<CapturePosition> origin(new CapturePosition(o.x, o.y));
    Held<ScreenCapture> grabber(generateScreenCapture(o, format, origin.get()));
    if (!grabber)
        throw ZELException("RecorderBuilder: unknown screen capture method");
    Held<CursorCapture> cursor(generateCursorCapture(o));
    addActorScreenCapture(o, grabber.get(), cursor.get(), handler, recorder);
}

ScreenCapture* RecorderBuilder::generateScreenCapture(CaptureOptions const& o, tagZELImageFormat& format,
                                                      CapturePosition* origin)
{
    switch (o.screenCaptureMethod) {
    case 1:
        return new FullFrameCapture(&format, origin);
    case 3:
        return new DirtyRectCaptureDirect(&format, origin);
    default:
        return nullptr;
    }
}

CursorCapture* RecorderBuilder::generateCursorCapture(CaptureOptions const& o)
{
    if (o.cursorCapture != 1 && o.cursorCapture != 2)
        return nullptr;
    // The cursor source owns its properties.
    auto* properties = new CGSLiveCursorProperties;
    CursorCapture* capture = o.cursorCapture == 1 ? static_cast<CursorCapture*>(new NSCursorCapture(properties))
                                                  : static_cast<CursorCapture*>(new QDCursorCapture(properties));
    capture->setMouseLocationCapture(MouseLocationCapture::create());
    return capture;
}

void RecorderBuilder::addMetaDataInput(CaptureOptions const& o, Recorder* recorder)
{
    const std::string folder = BuilderPaths::metaDataPath(o.metaDataDirectory);
    const double rate = static_cast<double>(static_cast<float>(o.fps));

    Held<PollingInput> interaction(new PollingInput(rate));
    addPollerWithFile<CursorLocationPoller, CGPoint>(
        interaction.get(), Held<CursorLocationPoller>(new CursorLocationPoller(MouseLocationCapture::create())),
        folder + "/cursorlocation.dat", false);
    addPollerWithFile<FrontMostWindowPoller, CGRect>(interaction.get(), hold<FrontMostWindowPoller>(),
                                                     folder + "/frontmost.dat", false);
    addPollerWithFile<CursorActionPoller, int>(interaction.get(), hold<CursorActionPoller>(),
                                               folder + "/cursoraction.dat", true);
    writeRecordingRegionFile(folder + "/recordingregion.dat", o.x, o.y, o.width, o.height);
    recorder->addInput(interaction.get());

    Held<DirtyRectInput> dirtyRects = hold<DirtyRectInput>();
    recorder->addInput(dirtyRects.get(), new BinaryWriter<DirtyRectInput, DirtyRectArray>(folder + "/dirtyrect.dat"));

    Held<PollingInput> slides(new PollingInput(rate));
    Held<PresentationDataPoller> presentation = hold<PresentationDataPoller>();
    presentation->setCaptureHandler(
        new PresentationDataWriter(folder, "/slideTitles.dat", "/slideTexts.dat", "/slideNotes.dat"));
    slides->addPoller(presentation.get());
    recorder->addInput(slides.get());
}

} // namespace ZELCapture
