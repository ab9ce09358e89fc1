// The output controller of the Flash route: the frames of one screen source
// and the sound of one audio input fed, in step, to one CSWFWriter, which
// writes the movie and merges it with the player movie when the recording
// stops. One object is the video handler of the screen input and the audio
// handler of the sound input.
//
// Each frame gets the cursor painted in and goes to the writer upright (a
// source that is not flipped is handed over as a bottom-up copy), followed by
// one 0.1 s sound chunk (4410 bytes of 22050 Hz, 16-bit, mono sound, converted
// from the input's own format) per timer period it stands for; a frame of n
// periods becomes one encoded frame and n - 1 repeated ones. A frame waits at
// most one period for its sound; what has not come by then is written as
// silence, and sound that arrives late for it is dropped once it runs more
// than a chunk ahead, so picture and sound stay in step.
//
// Threads: videoEvent comes on the screen input's thread, audioEvent on the
// audio input's thread, the CaptureHandler calls on the Recorder's thread. The
// chunk list (with the write offset, the sequence number and the silence owed)
// is guarded by the list lock; the byte total and the stop flag by the
// synchronisation lock with its condition; the byte total changes only with
// both held, the list lock first. The writer pointer is guarded by a lock of
// its own, never held while another of these is taken. Inputs are added
// before the recording starts and must outlive it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "flash/SWFSoundConverter.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/corefoundation/CoreFoundation.h"

class CSWFWriter;
struct ImageDescription;

namespace ZELCapture {

class RealTimeSWFCapture : public MonolithicHandler {
public:
    // One queued chunk of sound, owned by the list.
    struct tagSwfAudioBuffer {
        std::unique_ptr<unsigned char[]> pData; // chunk-size bytes, zero-filled when made
        int nBytesUsed = 0;
        int nSequence = 0;
    };

    // The movie goes to `path` (the recorded movie to path + "VidOnly.swf"
    // until the merge); the pixel format, the flag and the second text are not used.
    RealTimeSWFCapture(std::string path, unsigned width, unsigned height, long keyFrameRate,
                       unsigned long pixelFormat, bool unused, std::string unusedText, bool allowResizing);
    // Finishes the movie when the recording was never stopped.
    ~RealTimeSWFCapture() override;
    RealTimeSWFCapture(RealTimeSWFCapture const&) = delete;
    RealTimeSWFCapture& operator=(RealTimeSWFCapture const&) = delete;

    // Opens the movie.
    void startCapture() override;
    // No frame waits for sound from here on.
    void stoppingCapture() override;
    // Finishes the movie: writes it, merges it with the player movie and
    // removes the temporary movie. A second call does nothing.
    void stopCapture() override;
    // As stoppingCapture; 0.
    double pausingCapture(double secondsRecorded) override;
    void pauseCapture(double pausePoint) override;
    // Frames wait for their sound again.
    void unpauseCapture() override;
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override { return 0.0; }
    double minSecondsRecorded() const override { return 0.0; }
    double pauseBufferLength() override { return 0.0; }

    void addInput(VideoEventIssuer* issuer) override;
    // A screen frame; the cursor is painted into the slot's frame in place.
    void videoEvent(VideoEventIssuer* issuer, CaptureBuffer* buffer) override;
    void videoEvent(VideoEventIssuer* issuer, CVBufferRef pixelBuffer, int64_t displayTime, int64_t displayDuration,
                    int32_t timeScale, uint32_t validTimeFlags, ICMCompressionFrameOptionsRef frameOptions) override;
    // Encoded frames have no route to this controller: a broken invariant.
    void videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer) override;
    void videoEvent(VideoEventIssuer* issuer, unsigned char* data, long size, long duration,
                    ImageDescription** description);

    // The first audio input is the movie's sound; a second one is refused
    // (the movie carries one sound stream) and its sound is ignored.
    void addInput(AudioInput* input) override;
    // Sound in the format `description` gives (22050 Hz, 16-bit, mono when it
    // gives none); sound that is not linear PCM is left out, with one line.
    void audioEvent(AudioInput* input, short* samples, unsigned int byteCount,
                    SoundDescription** description) override;
    void audioEvent(AudioInput* input, short* data, unsigned int byteCount, int32_t* packetInfo,
                    int32_t packetValue1, int32_t packetValue2, SoundDescription** description) override;

    void presentationStarted() {}
    void presentationStoped() {}
    void presentationExited() {}
    void presentationEntered() {}
    void slideChanged(CFStringRef) {}

    // The sum of the queued chunks' used bytes (takes the list lock).
    int getListTotalBytesUsed();
    // Each queued chunk, for debugging (takes the list lock).
    void printBufferInfo();

    static constexpr int kChunkSize = 4410; // 0.1 s of 22050 Hz, 16-bit, mono sound

private:
    // Under the list lock.
    int listTotalLocked() const;
    void appendSoundLocked(const unsigned char* bytes, size_t count);
    // Paints the cursor into the frame (into a copy for a frame not in blue,
    // green, red, alpha order) and returns the rows bottom first in that
    // order: the frame itself or a copy.
    unsigned char* prepareFrame(VideoEventIssuer* issuer, CaptureBuffer* buffer);
    // The frame's sound: `periods` chunks after the frame's ShowFrame, each
    // after one repeated frame but the first.
    void pairSound(int periods, float rate);

    std::string m_outputPath;
    std::mutex m_writerLock;
    CSWFWriter* m_pSwfWriter; // owned; null once stopped
    unsigned m_width;
    unsigned m_height;
    long m_keyFrameRate;
    std::atomic<int> m_numAudioInputs{0};
    std::atomic<AudioInput*> m_audioInput{nullptr};

    std::mutex m_listLock;
    std::list<std::unique_ptr<tagSwfAudioBuffer>> m_listAudioBuffers;
    int m_nWriteOffset = 0;
    int m_nSequence = 0;
    int m_nSilenceOwed = 0; // chunks of silence written in place of sound that was late
    SWFSoundConverter m_converter;
    std::vector<int16_t> m_converted;
    bool m_bFormatRefused = false;

    std::mutex m_syncLock;
    std::condition_variable m_soundArrived;
    int m_nTotalBufferSize = 0;
    std::atomic<bool> m_bStopping{false};

    std::vector<unsigned char> m_bgraFrame;    // the screen thread's copy of a frame in another byte order
    std::vector<unsigned char> m_uprightFrame; // the screen thread's bottom-up copy
    std::vector<CGRect> m_rects;               // the screen thread's dirty rectangles
};

} // namespace ZELCapture
