// The sink side of a recording: every writer the inputs feed.
//
// The Recorder calls the ten control operations on the host's thread;
// videoEvent and audioEvent arrive on the inputs' capture and callback
// threads, so a handler guards its own state between the two.
#pragma once

#include <cstdint>

#include "ZELCapture/Object.h"
#include "ZELCapture/PlatformTypes.h"

namespace ZELCapture {

class AudioInput;
class AudioLevelContainer;
class CaptureBuffer;
class CompressedCaptureBuffer;
class VideoEventIssuer;

class CaptureHandler : public virtual Object {
public:
    // Before any input starts.
    virtual void startCapture() = 0;
    // Before the inputs are stopped.
    virtual void stoppingCapture() = 0;
    // After every input has stopped: finish the output.
    virtual void stopCapture() = 0;
    // A pause is asked for after `secondsRecorded` (pauses not counted);
    // returns the recording time at which this handler will cut.
    virtual double pausingCapture(double secondsRecorded) = 0;
    // Cut at the common pause point (the largest answer, at least 0).
    virtual void pauseCapture(double pausePoint) = 0;
    // Before the inputs resume.
    virtual void unpauseCapture() = 0;
    virtual int getNumScreenFramesWritten() = 0;
    // The recording time the received data reaches.
    virtual double maxSecondsRecorded() const = 0;
    // The recording time written out.
    virtual double minSecondsRecorded() const = 0;
    // Seconds of received data still held back beyond minSecondsRecorded().
    virtual double pauseBufferLength() = 0;
    ~CaptureHandler() override = default;
};

class VideoCaptureHandler : public virtual CaptureHandler {
public:
    // Registers a source before the recording; the issuer must outlive it.
    virtual void addInput(VideoEventIssuer* issuer) = 0;
    // One captured frame; the slot stays the caller's.
    virtual void videoEvent(VideoEventIssuer* issuer, CaptureBuffer* buffer) = 0;
    // One frame as a pixel buffer; times in `timeScale` units per second,
    // `validTimeFlags` saying which of the two are valid (3 = both).
    virtual void videoEvent(VideoEventIssuer* issuer, CVBufferRef pixelBuffer, int64_t displayTime,
                            int64_t displayDuration, int32_t timeScale, uint32_t validTimeFlags,
                            ICMCompressionFrameOptionsRef frameOptions) = 0;
};

class CompressedVideoCaptureHandler : public virtual CaptureHandler {
public:
    // One encoded frame.
    virtual void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) = 0;
};

class AudioCaptureHandler : public virtual CaptureHandler {
public:
    // Registers a source before the recording; the input must outlive it.
    virtual void addInput(AudioInput* input) = 0;
    // `byteCount` bytes of sound in the format `description` describes.
    virtual void audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                            SoundDescription** description) = 0;
    // Sound already encoded, with information about its packets.
    virtual void audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                            int32_t packetValue1, int32_t packetValue2, SoundDescription** description) = 0;
    // The level meter this handler feeds; the default keeps none.
    virtual void setLevelContainer(AudioLevelContainer* container);
    virtual AudioLevelContainer* getLevelContainer();
};

// A writer of one movie with all its streams.
class MonolithicHandler : public VideoCaptureHandler,
                          public CompressedVideoCaptureHandler,
                          public AudioCaptureHandler {
};

} // namespace ZELCapture
