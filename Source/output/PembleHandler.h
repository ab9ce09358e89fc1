// The output controller of the zel2 route: one QuickTime movie whose video
// track holds the zel2 frames of the encoding actor, passed through unchanged
// and written on a writer actor's thread, and whose sound tracks hold the
// sound of the audio inputs added to it; with a cursor-data path it also
// writes the cursor-image stream. One object is the compressed-video and the
// audio sink of a recording.
//
// Threads: encoded frames come on the handler actor's thread, sound on the
// audio threads (the audio handler serialises them), everything else on the
// Recorder's thread. The writer actor is ended before a pause or the stop
// goes on to the movie. The counters read across threads are atomic.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "ZELCapture/CaptureHandler.h"

class QTWriter;
class QTICMVideoTrack;
struct ImageDescription;

namespace ZELCapture {

class QTAudioHandler;
class AsynchronousCompressedVideoWriter;

class PembleHandler : public MonolithicHandler {
public:
    // Creates the movie (with its recovery file at `recoveryPath` unless that
    // is empty), its video track for {0, 0, width, height}, the video handler
    // (with the cursor-image stream at `cursorDataPath` unless that is
    // empty) and the audio handler in `audioFormat`. keyFrameRate and
    // pixelFormat are kept only. Throws what the movie, the track and the
    // cursor stream throw when they cannot be made.
    PembleHandler(std::string moviePath, std::string cursorDataPath, unsigned width, unsigned height,
                  long keyFrameRate, unsigned long pixelFormat, std::string recoveryPath, unsigned audioFormat);
    ~PembleHandler() override;
    PembleHandler(PembleHandler const&) = delete;
    PembleHandler& operator=(PembleHandler const&) = delete;

    void startCapture() override;
    void stoppingCapture() override {}
    // Without a start, nothing; else ends the writer and finalizes the movie
    // (one that never got a sample is removed instead, with its recovery file).
    // A sample the writer actor failed to write after the last frame came (a
    // full disk as the recording stops) is thrown as ZELException "writing
    // the video track failed: ..." once the movie holds what was written.
    // Later calls do nothing.
    void stopCapture() override;
    // Returns 0: this controller does not move the pause point.
    double pausingCapture(double secondsRecorded) override;
    void pauseCapture(double pausePoint) override;
    // Starts a new writer actor and resumes the tracks. After a pause that
    // never reached pauseCapture (it timed out) the handlers write what they
    // held instead, through the writer that still runs.
    void unpauseCapture() override;
    // Encoded frames passed on since construction.
    int getNumScreenFramesWritten() override { return m_framesWritten.load(); }
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    double pauseBufferLength() override;

    // The screen input; one only (the track exists already).
    void addInput(VideoEventIssuer* input) override;
    // Not a route of this controller: a line on standard output, nothing else.
    void videoEvent(VideoEventIssuer* input, CaptureBuffer* buffer) override;
    // Broken invariants: no input sends these here.
    void videoEvent(VideoEventIssuer* input, CVBufferRef pixelBuffer, int64_t displayTime, int64_t displayDuration,
                    int32_t timeScale, uint32_t validTimeFlags, ICMCompressionFrameOptionsRef frameOptions) override;
    void videoEvent(VideoEventIssuer* input, unsigned char* data, long size, long duration,
                    ImageDescription** description);
    // One zel2 frame (the handler actor's thread); it stays the caller's.
    // Write failures pass on as exceptions.
    void videoEvent(VideoEventIssuer* input, CompressedCaptureBuffer* buffer) override;

    void addInput(AudioInput* input) override;
    void audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                    SoundDescription** description) override;
    void audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                    int32_t packetValue1, int32_t packetValue2, SoundDescription** description) override;
    void setLevelContainer(AudioLevelContainer* container) override;
    AudioLevelContainer* getLevelContainer() override;

private:
    std::string m_moviePath;
    std::string m_cursorDataPath;
    QTWriter* m_writer;
    QTICMVideoTrack* m_track;
    VideoEventIssuer* m_input;
    unsigned m_width;
    unsigned m_height;
    long m_keyFrameRate;
    unsigned long m_pixelFormat;
    std::atomic<int> m_framesWritten;
    boost::shared_ptr<AsynchronousCompressedVideoWriter> m_sampleWriter; // also the video handler's
    std::unique_ptr<CompressedVideoCaptureHandler> m_videoHandler;
    std::unique_ptr<QTAudioHandler> m_audioHandler;
    bool m_started;
    bool m_recording;
    bool m_pausing; // between pausingCapture and pauseCapture
};

} // namespace ZELCapture
