// The sound and camera steps of build: the system-sound file with its
// loop-back input, and the camera movie that takes the camera frames and the
// microphone.
#include "ZELCapture/RecorderBuilder.h"

#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "ZELCapture/ZELRect.h"
#include "core/foundation/ImageFormat.h"
#include "inputs/audio/PortAudioInput.h"
#include "inputs/audio/SystemAudioInput.h"
#include "output/RealTimeQTCapture.h"
#include "output/audio/WavCaptureHandler.h"
#include "platform/quicktime/MacTypes.h"
#include "setup/BuilderPaths.h"
#include "setup/Held.h"
#include "setup/SoundDeviceChoice.h"

namespace ZELCapture {

namespace {

const unsigned kAudioFormat = FOUR_CHAR_CODE("aacl");
constexpr long kCameraKeyFrameRate = 24;
constexpr unsigned long kCameraPixelFormat = 32;

tagZELRect cameraRect(RecorderBuilder::CaptureOptions const& o)
{
    return ZELRectCreate(0, 0, static_cast<int>(o.cameraWidth), static_cast<int>(o.cameraHeight));
}

} // namespace

AudioCaptureHandler* RecorderBuilder::generateSystemAudioCaptureHandler(CaptureOptions const& o)
{
    if (o.systemAudioFileType == 0)
        return new WavCaptureHandler(BuilderPaths::createSysAudioFilename(o.outputFile, "wav"));
    auto* movie = new RealTimeQTCapture(BuilderPaths::createSysAudioFilename(o.outputFile, "mov"), 0, 0,
                                        o.cameraCodecType, o.cameraCodecQuality, kCameraKeyFrameRate,
                                        kCameraPixelFormat, false, std::string(), kAudioFormat);
    movie->setIsCompressed(false);
    return movie;
}

void RecorderBuilder::addSystemAudioInput(Recorder* recorder, CaptureOptions const& o, AudioCaptureHandler* handler)
{
    if ((o.soundCaptureMethod & 2) == 0)
        return;
    Held<SystemAudioInput> input(new SystemAudioInput);
    recorder->addInput(static_cast<AudioInput*>(input.get()), handler);
}

MonolithicHandler* RecorderBuilder::generateCameraCaptureHandler(CaptureOptions const& o)
{
    const std::string recovery = BuilderPaths::cameraRecoveryPath(o);
    return new RealTimeQTCapture(o.cameraFile, o.cameraWidth, o.cameraHeight, o.cameraCodecType,
                                 o.cameraCodecQuality, kCameraKeyFrameRate, kCameraPixelFormat, !recovery.empty(),
                                 recovery, kAudioFormat);
}

void RecorderBuilder::addCameraInput(Recorder*, CaptureOptions const&, VideoCaptureHandler*, QTCaptureSession*)
{
    throw ZELException("RecorderBuilder: no camera input in this build");
}

void RecorderBuilder::addSoundDeviceInput(Recorder* recorder, CaptureOptions const& o, AudioCaptureHandler* handler,
                                          QTCaptureSession* session)
{
    if (o.audioInput.empty())
        throw ZELException("RecorderBuilder: a microphone is wanted but no microphone ID is given");
    bool usePortAudio = o.cameraInput.empty() && PortAudioInput::isValidDevice(o.audioInput.c_str());
    applySoundDeviceInputSettings(&usePortAudio);
    Held<AudioInput> input(usePortAudio ? static_cast<AudioInput*>(new PortAudioInput(
                                              o.audioInput.c_str(), o.audioChannels, o.audioSampleRate,
                                              o.audioBitsPerSample, FOUR_CHAR_CODE("lpcm")))
                                        : nullptr);
    (void)session;
    if (!input)
        throw ZELException("RecorderBuilder: no capture-device microphone in this build");
    recorder->addInput(input.get(), handler);
}

void RecorderBuilder::addNullCameraInput(Recorder*, CaptureOptions const&, VideoCaptureHandler*)
{
    throw ZELException("RecorderBuilder: no black-frame input in this build");
}

} // namespace ZELCapture
