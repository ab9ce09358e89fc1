// The output controller of the KARV route: one QuickTime movie whose video
// track holds KARV samples, written on the handler actor's thread through a
// synchronous writer, and whose sound tracks hold the sound of the audio
// inputs added to it. One object is the compressed-video and the audio sink
// of a recording.
//
// Threads: encoded frames come on the handler actor's thread, sound on the
// audio threads (the audio handler serialises them), everything else on the
// Recorder's thread. The pause protocol's lock is the pauser's and the audio
// handler's; the counters read across threads are atomic. The screen input is
// added before the recording starts.
#pragma once

#include <memory>
#include <string>

#include "ZELCapture/CaptureHandler.h"
#include "core/foundation/ImageFormat.h"

class QTWriter;
class CompressionStrategy;
struct ImageDescription;

namespace ZELCapture {

class QTAudioHandler;
class QTCompressedVideoHandler;

class RealTimeKARVCapture : public MonolithicHandler {
public:
    // Creates the movie (with its recovery file at `recoveryPath` unless that
    // is empty) and the audio handler on it; the video track comes with the
    // screen input. The 64-bit value and the strategy are not used (the
    // strategy stays the caller's); keyFrameRate and pixelFormat are kept
    // only. The samples' image format is {width, height, 'BGRA', 4}.
    // Throws what QTWriter throws.
    RealTimeKARVCapture(std::string path, unsigned width, unsigned height, long keyFrameRate, long long,
                        unsigned long pixelFormat, CompressionStrategy* strategy, std::string recoveryPath);
    ~RealTimeKARVCapture() override;
    RealTimeKARVCapture(RealTimeKARVCapture const&) = delete;
    RealTimeKARVCapture& operator=(RealTimeKARVCapture const&) = delete;

    // Starts the movie; counts frames from 0. Starting while running is a
    // broken invariant; after the movie was finalized, ZELException.
    void startCapture() override;
    void stoppingCapture() override {}
    // Finalizes the movie (one that never got a sample is removed instead,
    // with its recovery file) and prints the statistics; later calls do nothing.
    void stopCapture() override;
    // Returns maxSecondsRecorded().
    double pausingCapture(double secondsRecorded) override;
    void pauseCapture(double pausePoint) override;
    // Resumes the tracks. After a pause that never reached pauseCapture (it
    // timed out) the handlers write what they held instead.
    void unpauseCapture() override;
    // Encoded frames written into the movie since the last start (frames a
    // pause dropped do not count).
    int getNumScreenFramesWritten() override;
    double maxSecondsRecorded() const override;
    double minSecondsRecorded() const override;
    double pauseBufferLength() override;

    // The screen input: its rectangle gives the track; one input only.
    // Throws SetupException when the track cannot be made.
    void addInput(VideoEventIssuer* input) override;
    // Frames of these kinds have no route here: broken invariants.
    void videoEvent(VideoEventIssuer* input, CaptureBuffer* buffer) override;
    void videoEvent(VideoEventIssuer* input, CVBufferRef pixelBuffer, int64_t displayTime, int64_t displayDuration,
                    int32_t timeScale, uint32_t validTimeFlags, ICMCompressionFrameOptionsRef frameOptions) override;
    void videoEvent(VideoEventIssuer* input, unsigned char* data, long size, long duration,
                    ImageDescription** description);
    // One encoded frame (the handler actor's thread); it stays the caller's.
    // Write failures pass on as exceptions.
    void videoEvent(VideoEventIssuer* input, CompressedCaptureBuffer* buffer) override;

    void addInput(AudioInput* input) override;
    void audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                    SoundDescription** description) override;
    void audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                    int32_t packetValue1, int32_t packetValue2, SoundDescription** description) override;
    long videoDuration(VideoEventIssuer* input) const;
    void setLevelContainer(AudioLevelContainer* container) override;
    AudioLevelContainer* getLevelContainer() override;

    bool isFinalized() const { return m_finalized; }

private:
    std::string m_outputPath;
    VideoEventIssuer* m_pVideoInputScreen;
    unsigned m_width;
    unsigned m_height;
    long m_keyFrameRate;
    unsigned long m_pixelFormat;
    int m_samplesAtStart; // the video handler's samples before the last start
    double m_startTime;
    QTWriter* m_writer;
    std::unique_ptr<QTAudioHandler> m_audioHandler;
    std::unique_ptr<QTCompressedVideoHandler> m_videoHandler;
    bool m_bIsRunning;
    tagZELImageFormat m_streamFormat;
    bool m_pausing;   // between pausingCapture and pauseCapture
    bool m_finalized; // the movie was finalized: a stop has come
};

} // namespace ZELCapture
