// The outputs of a capture session and their delegates.
//
// A delegate is not retained: it must stay valid until it is replaced. Its
// calls come on the delivering device's thread (a camera's frames and a
// microphone's sound on different threads), one at a time per device.
// setDelegate(), also with null, waits for every delegate call running on
// another thread, so once it returns the old delegate is no longer called
// and may go; called from inside a delegate call it does not wait for that
// call. A session stops calling an output once stopRunning() or
// removeOutput() has returned.
//
// Further outputs (an audio preview that meters the sound, a view's preview)
// derive from QTCaptureOutput: acceptsMediaType() chooses their media,
// outputVideoFrame() and outputSampleBuffer() receive it on the device's
// thread, and beginDelegateCall()/endDelegateCall() with replaceDelegate()
// give their delegates the guarantees above.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/foundation/NSObject.h"

class NSError;
class QTCaptureConnection;
class QTCaptureOutput;
class QTCaptureSession;
class QTSampleBuffer;

class QTCaptureVideoPreviewOutputDelegate {
public:
    virtual ~QTCaptureVideoPreviewOutputDelegate() = default;
    // captureOutput:didOutputVideoFrame:withSampleBuffer:fromConnection:
    // `videoFrame` and `sampleBuffer` are borrowed for the call; retain to keep them.
    virtual void captureOutputDidOutputVideoFrame(QTCaptureOutput* output, CVImageBufferRef videoFrame,
                                                  QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) = 0;
};

class QTCaptureFileOutputDelegate {
public:
    virtual ~QTCaptureFileOutputDelegate() = default;
    // captureOutput:didOutputSampleBuffer:fromConnection: every sample
    // buffer of every connection, sound and video; borrowed for the call.
    virtual void captureOutputDidOutputSampleBuffer(QTCaptureOutput* output, QTSampleBuffer* sampleBuffer,
                                                    QTCaptureConnection* connection) = 0;
    // captureOutput:didFinishRecordingToOutputFileAtURL:forConnections:dueToError:
    // the movie at `path` is complete (as far as it got); `error` (borrowed)
    // says why it ended early, null when the recording was ended by the
    // caller. On the layer's notification thread.
    virtual void captureOutputDidFinishRecording(QTCaptureOutput* /*output*/, std::string const& /*path*/,
                                                 NSError* /*error*/)
    {
    }
};

class QTCaptureOutput : public NSObject {
public:
    // The session's enabled input connections whose media this output
    // takes (borrowed); empty outside a session.
    std::vector<QTCaptureConnection*> connections() const;
    // Whether the output takes media of that type.
    virtual bool acceptsMediaType(std::string const& mediaType) const = 0;

    // For the session, on a device's thread.
    virtual void outputVideoFrame(CVPixelBufferRef frame, QTSampleBuffer* sampleBuffer,
                                  QTCaptureConnection* connection) = 0;
    virtual void outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) = 0;
    // For the session: joining it, and leaving it (null), which waits for the
    // calls running on other threads.
    void setSession(QTCaptureSession* session);
    // For the session, on the notification thread: the session failed while
    // running (a device's run-time error or its loss). `error` is borrowed.
    virtual void sessionFailed(NSError* /*error*/) {}

protected:
    ~QTCaptureOutput() override = default;

    // Marks a delegate call as running; false when there is no delegate or
    // the output has left its session. The pointer stays valid until
    // endDelegateCall().
    // `inSession` false also calls a delegate of an output that left its session.
    template <class Delegate>
    bool beginDelegateCall(Delegate* const& delegate, Delegate** current, bool inSession = true)
    {
        std::lock_guard<std::mutex> lock(m_delegateMutex);
        if (!delegate || (inSession && !m_session))
            return false;
        *current = delegate;
        m_running.push_back(std::this_thread::get_id());
        return true;
    }
    void endDelegateCall();
    // Stores the delegate and waits for the calls of the old one (see above).
    template <class Delegate>
    void replaceDelegate(Delegate*& slot, Delegate* delegate)
    {
        std::unique_lock<std::mutex> lock(m_delegateMutex);
        slot = delegate;
        waitForOtherCalls(lock);
    }

private:
    void waitForOtherCalls(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_delegateMutex;
    std::condition_variable m_callEnded;
    std::vector<std::thread::id> m_running;
    QTCaptureSession* m_session = nullptr; // guarded by m_delegateMutex; not retained
};

// Frames for a preview: every video frame, converted to the size and pixel
// format of its pixel-buffer attributes when they ask for one.
class QTCaptureVideoPreviewOutput : public QTCaptureOutput {
public:
    QTCaptureVideoPreviewOutput() = default;
    void setDelegate(QTCaptureVideoPreviewOutputDelegate* delegate) { replaceDelegate(m_delegate, delegate); }
    // kCVPixelBufferWidthKey, kCVPixelBufferHeightKey and
    // kCVPixelBufferPixelFormatTypeKey (CFNumbers); a key not given keeps the
    // device's value. Null asks for the device's frames as they are. Retained.
    void setPixelBufferAttributes(CFDictionaryRef attributes);
    // Borrowed; null when none were set.
    CFDictionaryRef pixelBufferAttributes() const;

    bool acceptsMediaType(std::string const& mediaType) const override;
    void outputVideoFrame(CVPixelBufferRef frame, QTSampleBuffer* sampleBuffer,
                          QTCaptureConnection* connection) override;
    void outputSampleBuffer(QTSampleBuffer*, QTCaptureConnection*) override {}

protected:
    ~QTCaptureVideoPreviewOutput() override;

private:
    QTCaptureVideoPreviewOutputDelegate* m_delegate = nullptr;
    mutable std::mutex m_attributesMutex;
    CFDictionaryRef m_attributes = nullptr;
};

// Pixel-buffer attributes asking for frames of width x height (the caller
// releases them).
CFDictionaryRef QTCreatePixelBufferSizeAttributes(int width, int height);

// Compression options a movie-file output records one connection with,
// named by their QTKit identifiers:
//   "QTCompressionOptionsSD480SizeH264Video": H.264 ('avc1') at 640 x 480;
//   "QTCompressionOptionsVoiceQualityAACAudio": AAC-LC, one channel, 32 kbit/s;
//   "QTCompressionOptionsHighQualityAACAudio": AAC-LC, the device's channels, 128 kbit/s.
// Immutable; any thread.
class QTCompressionOptions : public NSObject {
public:
    // Autoreleased; null for an identifier not listed above.
    static QTCompressionOptions* compressionOptionsWithIdentifier(std::string const& identifier);
    std::string const& identifier() const { return m_identifier; }
    std::string const& mediaType() const { return m_mediaType; }
    // Video: the codec type and the picture size (0: the device's).
    uint32_t codecType() const { return m_codecType; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Sound: channels (0: the device's, at most two) and bit rate.
    uint32_t channels() const { return m_channels; }
    uint32_t bitRate() const { return m_bitRate; }
    std::string description() const override { return "<QTCompressionOptions " + m_identifier + ">"; }

private:
    QTCompressionOptions() = default;
    std::string m_identifier;
    std::string m_mediaType;
    uint32_t m_codecType = 0;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_channels = 0;
    uint32_t m_bitRate = 0;
};

namespace platform::qtkit {
class MovieFileWriter;
}

// A movie-file output: its delegate sees every sample buffer of the
// session, and while it records, each enabled video and sound connection
// becomes one track of a QuickTime movie at the path given, compressed with
// the connection's options (without options: H.264 at the device's size,
// high-quality AAC). Samples go into the file on the devices' threads; a
// paused recording drops them, so the movie has no gap. The movie is
// complete once recordToOutputFile("") (or the next path, or the session's
// failure) has ended it; the delegate then hears of it on the notification
// thread. All calls are thread-safe.
class QTCaptureMovieFileOutput : public QTCaptureOutput {
public:
    QTCaptureMovieFileOutput();
    void setDelegate(QTCaptureFileOutputDelegate* delegate) { replaceDelegate(m_delegate, delegate); }

    // setCompressionOptions:forConnection: (retained; null removes them).
    void setCompressionOptions(QTCompressionOptions* options, QTCaptureConnection* connection);
    // Borrowed; null when none were set.
    QTCompressionOptions* compressionOptionsForConnection(QTCaptureConnection* connection) const;

    // recordToOutputFileURL: ends the movie being recorded (if any) and,
    // unless `path` is empty, starts a new one there, replacing a file of
    // that name. A movie that cannot be made ends at once with an error.
    void recordToOutputFile(std::string const& path);
    std::string outputFile() const;
    void pauseRecording();
    void resumeRecording();
    bool isRecordingPaused() const;

    bool acceptsMediaType(std::string const& mediaType) const override;
    void outputVideoFrame(CVPixelBufferRef, QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override
    {
        outputSampleBuffer(sampleBuffer, connection);
    }
    void outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override;
    void sessionFailed(NSError* error) override;

protected:
    ~QTCaptureMovieFileOutput() override;

private:
    // Ends the current movie and tells the delegate (on the notification thread).
    void finish(std::unique_lock<std::mutex>& lock, NSError* error);
    void tellFinished(std::string const& path, NSError* error);

    QTCaptureFileOutputDelegate* m_delegate = nullptr;
    mutable std::mutex m_recordingMutex; // the options and the writer; held while a sample is written
    std::vector<std::pair<QTCaptureConnection*, QTCompressionOptions*>> m_options; // both retained
    platform::qtkit::MovieFileWriter* m_writer = nullptr; // owned; null when not recording
    bool m_paused = false;
};

// A muted preview of the session's sound: it meters every block of every
// sound connection into the connection's level attributes
// (QTCaptureConnection::audioAveragePowerLevels). Nothing is played here
// (there is no output device to play to); the volume is kept for callers.
class QTCaptureAudioPreviewOutput : public QTCaptureOutput {
public:
    QTCaptureAudioPreviewOutput() = default;
    // 0..1 (clamped).
    void setVolume(float volume);
    float volume() const { return m_volume.load(); }

    bool acceptsMediaType(std::string const& mediaType) const override;
    void outputVideoFrame(CVPixelBufferRef, QTSampleBuffer*, QTCaptureConnection*) override {}
    void outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override;

private:
    std::atomic<float> m_volume{1.0f};
};
