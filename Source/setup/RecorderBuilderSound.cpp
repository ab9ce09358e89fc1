// The sound and camera steps of build: the system-sound file with its
// loop-back input, and the camera movie that takes the camera frames and the
// microphone.
#include "ZELCapture/RecorderBuilder.h"

#include "ZELCapture/NullVideoInput.h"
#include "ZELCapture/Recorder.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/ImageFormat.h"
#include "inputs/audio/PortAudioInput.h"
#include "inputs/audio/QTAudioInput.h"
#include "inputs/audio/SystemAudioInput.h"
#include "inputs/camera/QTCameraInput.h"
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

void RecorderBuilder::addCameraInput(Recorder* recorder, CaptureOptions const& o, VideoCaptureHandler* handler,
                                     QTCaptureSession* session)
{
    Held<QTCameraInput> input(new QTCameraInput(cameraRect(o), static_cast<float>(o.cameraFps),
                                                FOUR_CHAR_CODE("ABGR"), 4, o.cameraInput, session));
    recorder->addInput(input.get(), handler);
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
                                        : static_cast<AudioInput*>(new QTAudioInput(
                                              o.audioChannels, o.audioSampleRate, o.audioBitsPerSample,
                                              o.audioInput, session)));
    recorder->addInput(input.get(), handler);
}

void RecorderBuilder::addNullCameraInput(Recorder* recorder, CaptureOptions const& o, VideoCaptureHandler* handler)
{
    Held<NullVideoInput> input(new NullVideoInput(cameraRect(o), static_cast<float>(o.cameraFps),
                                                  static_cast<uint32_t>(kCameraPixelFormat), 4));
    recorder->addInput(input.get(), handler);
}

} // namespace ZELCapture
