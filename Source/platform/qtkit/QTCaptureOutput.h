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

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/corevideo/CoreVideo.h"
#include "platform/foundation/NSObject.h"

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

protected:
    ~QTCaptureOutput() override = default;

    // Marks a delegate call as running; false when there is no delegate or
    // the output has left its session. The pointer stays valid until
    // endDelegateCall().
    template <class Delegate>
    bool beginDelegateCall(Delegate* const& delegate, Delegate** current)
    {
        std::lock_guard<std::mutex> lock(m_delegateMutex);
        if (!delegate || !m_session)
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

// A movie-file output, as far as the framework uses it: its delegate sees
// every sample buffer of the session. It records no file here.
class QTCaptureMovieFileOutput : public QTCaptureOutput {
public:
    QTCaptureMovieFileOutput() = default;
    void setDelegate(QTCaptureFileOutputDelegate* delegate) { replaceDelegate(m_delegate, delegate); }

    bool acceptsMediaType(std::string const& mediaType) const override;
    void outputVideoFrame(CVPixelBufferRef, QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override
    {
        outputSampleBuffer(sampleBuffer, connection);
    }
    void outputSampleBuffer(QTSampleBuffer* sampleBuffer, QTCaptureConnection* connection) override;

private:
    QTCaptureFileOutputDelegate* m_delegate = nullptr;
};
