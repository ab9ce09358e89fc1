// The host's entry point: turns one record of capture options into a Recorder
// holding every input and handler of the recording. The builder keeps no
// state and starts nothing; the host then prepares, starts, pauses, resumes
// and stops the Recorder, on one thread of its own.
//
// Ownership: what `build` makes belongs to the Recorder (inputs) and to the
// inputs (handlers, grabbers, cursor sources, pollers). The finer operations
// return new objects with a reference count of 0: the caller retains them or
// hands them on. Every operation may throw ZELException (a record the builder
// refuses, before anything is made) or SetupException (a device or file that
// cannot be set up); `build` then leaves nothing behind.
#pragma once

#include <ostream>
#include <string>

struct tagZELImageFormat;
class QTCaptureSession;

namespace ZELCapture {

class AudioCaptureHandler;
class CapturePosition;
class CursorCapture;
class MonolithicHandler;
class Recorder;
class ScreenCapture;
class VideoCaptureHandler;

class RecorderBuilder {
public:
    // One recording as the host describes it. The host fills every field;
    // the framework gives none a default.
    struct CaptureOptions {
        int soundCaptureMethod;      // 0 none, 1 microphone, 2 system sound, 3 both
        int screenCaptureMethod;     // 0 no screen, 1 whole-area grabbing, 3 changed-rectangle grabbing
        std::string outputFile;      // the screen movie; its folder also gets the system-sound file
        int outputFormat;            // 0 QuickTime with image compression, 1 Flash, 2 KARV, 3 zel2
        unsigned long codecQuality;  // image-compression quality (format 0)
        unsigned long codecType;     // four-character code of the image compressor (format 0)
        unsigned long pixelFormat;   // of the grabbed frames and the output controllers: 'BGRA' or 'RGBA'
        long keyFrameRate;           // key-frame interval in frames
        float keyFrameDataThreshold; // data threshold of the KARV key-frame policy
        long long reserved64;        // passed to the KARV controller
        unsigned width;              // size of the capture area in pixels
        unsigned height;
        double x;                    // origin of the capture area
        double y;
        unsigned fps;                // frames per second; also the poll rate of the side files
        int cursorCapture;           // 1 AppKit cursor image, 2 QuickDraw, other: no cursor
        bool burnInCursor;           // paint the cursor into the frames
        std::string metaDataDirectory; // side files and recovery files; empty: side files in "/tmp/", no recovery
        std::string audioInput;      // unique ID of the microphone
        unsigned audioBitsPerSample;
        unsigned audioChannels;
        unsigned audioSampleRate;
        std::string cameraInput;     // unique ID of the camera; empty: no camera
        std::string cameraFile;      // the camera movie, which also carries the microphone
        unsigned long cameraCodecQuality;
        unsigned long cameraCodecType; // also the system-sound movie's
        unsigned cameraWidth;
        unsigned cameraHeight;
        unsigned cameraFps;
        int systemAudioFileType;     // 0 system sound as WAV, other: as a QuickTime movie
    };

    // A new Recorder (reference count 0) holding the whole recording.
    static Recorder* build(CaptureOptions const& options);
    // Adds the whole recording to the host's Recorder; when it throws, the
    // Recorder holds what it held before the call.
    static void build(Recorder* recorder, CaptureOptions const& options);

    // Throws ZELException with a fixed text when the record cannot be built;
    // `build` calls it before it makes anything.
    static void validate(CaptureOptions const& options);

    // The screen movie's output controller for `outputFormat`.
    static MonolithicHandler* generateScreenCaptureHandler(CaptureOptions const& options);
    // The screen input of the route, fed by `handler`, added to the Recorder.
    static void addScreenInput(Recorder* recorder, CaptureOptions const& options, MonolithicHandler* handler);
    // The grabber of `screenCaptureMethod` (null for none).
    static ScreenCapture* generateScreenCapture(CaptureOptions const& options, tagZELImageFormat& format,
                                                CapturePosition* origin);
    // The cursor source of `cursorCapture` (null for none).
    static CursorCapture* generateCursorCapture(CaptureOptions const& options);
    // The side-file inputs and "/recordingregion.dat" (written now).
    static void addMetaDataInput(CaptureOptions const& options, Recorder* recorder);

    // The system-sound file's handler (WAV or movie, by `systemAudioFileType`).
    static AudioCaptureHandler* generateSystemAudioCaptureHandler(CaptureOptions const& options);
    static void addSystemAudioInput(Recorder* recorder, CaptureOptions const& options, AudioCaptureHandler* handler);
    // The camera movie's controller (video part for the camera, audio part
    // for the microphone).
    static MonolithicHandler* generateCameraCaptureHandler(CaptureOptions const& options);
    static void addCameraInput(Recorder* recorder, CaptureOptions const& options, VideoCaptureHandler* handler,
                               QTCaptureSession* session);
    static void addSoundDeviceInput(Recorder* recorder, CaptureOptions const& options, AudioCaptureHandler* handler,
                                    QTCaptureSession* session);
    // Black frames for a camera movie without a camera; `build` does not use it.
    static void addNullCameraInput(Recorder* recorder, CaptureOptions const& options, VideoCaptureHandler* handler);
};

// One line per main field, each its label and value; four-character codes
// as decimal numbers.
std::ostream& operator<<(std::ostream& stream, RecorderBuilder::CaptureOptions const& options);

} // namespace ZELCapture
