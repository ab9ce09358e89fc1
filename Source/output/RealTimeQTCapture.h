// The output controller of one QuickTime movie: its writer, one compression
// track per video source and an audio handler for its sound, so one object is
// the video, compressed-video and audio sink of a recording. Camera frames
// that come while a pause is negotiated are held and written up to the
// common pause point.
//
// Threads: screen frames come on the handler actor's thread, camera frames on
// the camera's thread, sound on the audio threads, the Recorder's calls on
// the host's thread. The camera state (held frames, holding, camera seconds)
// is reached only under its lock; the camera's thread writes under it, so a
// pause negotiation starts between two frames. pauseCapture takes the held
// frames under the lock and writes them outside it while the camera's thread
// goes on holding; camera frames that come while paused are dropped. Sources
// are added before the recording starts.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "ZELCapture/CaptureHandler.h"
#include "core/foundation/Guarded.h"

class QTWriter;
class QTICMVideoTrack;
struct ImageDescription;

namespace ZELCapture {

class QTAudioHandler;

class RealTimeQTCapture : public MonolithicHandler {
public:
    // One camera frame held during a pause negotiation; it holds a reference
    // to the pixel buffer and to the frame options until it is destroyed.
    class VideoEventInfo {
    public:
        VideoEventInfo(VideoEventIssuer* source, CVBufferRef pixelBuffer, long long displayTime,
                       long long displayDuration, long timeScale, unsigned long validTimeFlags,
                       ICMCompressionFrameOptionsRef frameOptions);
        ~VideoEventInfo();
        VideoEventInfo(VideoEventInfo const&) = delete;
        VideoEventInfo& operator=(VideoEventInfo const&) = delete;

        VideoEventIssuer* m_source;
        CVBufferRef m_pixelBuffer;
        long long m_displayTime;
        long long m_displayDuration;
        long m_timeScale;
        unsigned long m_validTimeFlags;
        ICMCompressionFrameOptionsRef m_frameOptions;
    };

    // Creates the movie (and, when recoverable, its recovery file at
    // `recoveryPath`) and the audio handler on it. Throws what QTWriter throws.
    RealTimeQTCapture(std::string path, unsigned width, unsigned height, unsigned long codecType,
                      unsigned long codecQuality, long keyFrameRate, unsigned long pixelFormat, bool recoverable,
                      std::string recoveryPath, unsigned audioFormat);
    ~RealTimeQTCapture() override;
    RealTimeQTCapture(RealTimeQTCapture const&) = delete;
    RealTimeQTCapture& operator=(RealTimeQTCapture const&) = delete;

    // Starts the movie. Throws ZELException once the movie was finalized.
    void startCapture() override;
    void stoppingCapture() override {}
    // Finalizes the movie; one that never got a sample is removed instead,
    // with its recovery file. Later calls do nothing.
    void stopCapture() override;
    // The larger of the sound's, the camera's and the screen tracks' seconds:
    // the screen takes part, so what is cut at the pause point keeps time
    // with it.
    double pausingCapture(double secondsRecorded) override;
    // Writes the held camera frames up to the pause point; the screen tracks'
    // next segment begins there.
    void pauseCapture(double pausePoint) override;
    void unpauseCapture() override;
    // Screen frames written for the source added last.
    int getNumScreenFramesWritten() override;
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    double pauseBufferLength() override;

    // Makes the source's track; throws SetupException when its codec cannot open.
    void addInput(VideoEventIssuer* source) override;
    // A screen frame (the slot stays the caller's; its image may be flipped in place).
    void videoEvent(VideoEventIssuer* source, CaptureBuffer* buffer) override;
    // A camera frame (the camera's thread): held while a pause is negotiated,
    // dropped while paused, else written.
    void videoEvent(VideoEventIssuer* source, CVBufferRef pixelBuffer, int64_t displayTime, int64_t displayDuration,
                    int32_t timeScale, uint32_t validTimeFlags, ICMCompressionFrameOptionsRef frameOptions) override;
    // Encoded frames have no route to this controller: a broken invariant.
    void videoEvent(VideoEventIssuer* source, CompressedCaptureBuffer* buffer) override;
    // A sample already compressed as `description` says; `duration` in media units.
    void videoEvent(VideoEventIssuer* source, unsigned char* data, long size, long duration,
                    ImageDescription** description);

    void addInput(AudioInput* input) override;
    void audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                    SoundDescription** description) override;
    void audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                    int32_t packetValue1, int32_t packetValue2, SoundDescription** description) override;
    void setLevelContainer(AudioLevelContainer* container) override;
    AudioLevelContainer* getLevelContainer() override;

    // Media duration of the source's track (0 for a source not added).
    long videoDuration(VideoEventIssuer* source) const;
    // Off writes uncompressed sound; before the first audio event.
    void setIsCompressed(bool compressed);
    // Gamma 2.2 on the input pixel buffers of tracks added later.
    void setEnableSnowLeopardGammaHack(bool enable);

    // Seconds of camera video written.
    double cameraSeconds() const;
    bool isFinalized() const { return m_finalized.load(); }

private:
    using HeldFrames = std::list<std::unique_ptr<VideoEventInfo>>;
    // What the camera's thread shares with the host's.
    struct Camera {
        // Dropping: paused or stopped.
        enum class Mode { Writing, Holding, Dropping };
        Mode mode = Mode::Writing;
        HeldFrames heldFrames;
        double seconds = 0.0;
    };

    QTICMVideoTrack* trackOf(VideoEventIssuer* source) const;
    // Writes one camera frame and returns its seconds. Either under the camera
    // lock or while the camera's thread holds its frames back.
    double writeCameraFrame(QTICMVideoTrack* track, CVBufferRef pixelBuffer, long long displayTime,
                            long long displayDuration, long timeScale, unsigned long validTimeFlags,
                            ICMCompressionFrameOptionsRef frameOptions);
    // Writes the held frames, also those held meanwhile, until the camera
    // seconds reach `until` (the frame that crosses it shortened to end
    // there), drops the rest and leaves the camera in `next`. The host's
    // thread; the writes are made outside the lock, the camera holding.
    void releaseHeldFrames(double until, Camera::Mode next);
    double mediaSeconds(QTICMVideoTrack* track, long long duration) const;
    // Seconds of the longest screen track.
    double screenSeconds() const;

    std::string m_outputPath;
    QTWriter* m_writer;
    QTAudioHandler* m_audioHandler;
    std::map<VideoEventIssuer*, QTICMVideoTrack*> m_tracks;
    std::map<VideoEventIssuer*, std::atomic<int>> m_framesWritten;
    // The media time line of each source's screen frames: the segment (since
    // the start or the last pause) begins at `segmentStart` media units, and
    // each frame ends where the timer periods of the segment so far reach, so
    // the durations add up without a drift; `written` is the track's media
    // duration. The handler actor's thread writes; pauseCapture moves the
    // segment start while that thread is idle.
    struct ScreenTimeline {
        std::atomic<uint64_t> periods{0};
        std::atomic<int64_t> segmentStart{0};
        std::atomic<int64_t> written{0};
    };
    std::map<VideoEventIssuer*, ScreenTimeline> m_screenTimelines;
    VideoEventIssuer* m_lastSource;
    unsigned m_width;
    unsigned m_height;
    unsigned long m_codecType;
    unsigned long m_codecQuality;
    long m_keyFrameRate;
    unsigned long m_pixelFormat;
    bool m_isRunning;
    bool m_gammaCorrection;
    Guarded<Camera> m_camera;
    bool m_compressedSound;
    std::atomic<bool> m_finalized;
};

} // namespace ZELCapture
