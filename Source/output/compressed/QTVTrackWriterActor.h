// The writer actor of the zel2 route: a thread of its own that writes the
// samples it is sent (message 31) into a video track, in the order they were
// queued. Made, started, quit and joined by AsynchronousCompressedVideoWriter
// on the Recorder's thread, once per running period of the recording.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "core/foundation/ImageFormat.h"
#include "platform/actorlib/ActorLib.h"
#include "platform/quicktime/ImageCompression.h"

class QTICMVideoTrack;

namespace ZELCapture {

// The payload of message 31: one sample, owned (its bytes from malloc,
// freed by the destructor).
struct QuicktimeSampleBuffer {
    QuicktimeSampleBuffer() = default;
    ~QuicktimeSampleBuffer();
    QuicktimeSampleBuffer(QuicktimeSampleBuffer const&) = delete;
    QuicktimeSampleBuffer& operator=(QuicktimeSampleBuffer const&) = delete;

    // Copies `size` bytes of `data` into a new allocation (std::bad_alloc
    // when there is no memory) and keeps the other three values.
    void copyFromData(const unsigned char* data, int size, long long duration, bool keyFrame);

    void* data = nullptr;
    long size = 0;
    long long duration = 0; // units of 1/30000 s
    bool keyFrame = false;
};

class QTVTrackWriterActor : public ActorLib::SimpleActor {
public:
    static constexpr int kWriteSample = 31;

    // Retains `track` for the actor's lifetime; makes its own description of
    // `format` and `codecType` (assertion "err == noErr" when it cannot).
    QTVTrackWriterActor(QTICMVideoTrack* track, tagZELImageFormat const& format, unsigned long codecType);
    // After join: frees samples still queued, the description, and releases the track.
    ~QTVTrackWriterActor() override;

    // Any thread: whether a sample failed to be written, and why. After the
    // first failure the actor frees later samples without writing them.
    bool failed() const { return m_failed.load(); }
    std::string failure() const;

protected:
    void quit() override {}
    // Message 31: writes the sample (flags 0 for a key frame, 1 otherwise)
    // and frees it, also when the track throws; other messages are ignored.
    void handleMessage(ActorLib::Message* message) override;
    void init() override {}

private:
    QTICMVideoTrack* m_track;
    ImageDescription** m_imageDescH;
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_failureMutex;
    std::string m_failure;
};

} // namespace ZELCapture
