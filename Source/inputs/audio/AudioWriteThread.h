// Drains a sound input's DataBuffer into its AudioCaptureHandler, in chunks of
// whole frames of at most the write buffer size, on a thread of its own.
//
// The owning input keeps the ring, the mutex, the condition and the sound
// description alive while the thread runs, and stops and joins it before
// destroying any of them. The handler is borrowed from the input, which holds
// it. Everything captured before stop() reaches the handler before join()
// returns. An exception out of the handler ends the thread and is reported to
// the failure call (on this thread), never past the thread's edge.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <string>

#include "core/foundation/Thread.h"

struct SoundDescription;
class DataBuffer;

namespace ZELCapture {
class AudioCaptureHandler;
class AudioInput;
} // namespace ZELCapture

class AudioWriteThread : public Thread {
public:
    // `chunkBytes` above 0; `bytesPerFrame` above 0 (chunks hold whole frames only).
    AudioWriteThread(DataBuffer* buffer, pthread_mutex_t* mutex, pthread_cond_t* condition, unsigned int chunkBytes,
                     SoundDescription** description, ZELCapture::AudioCaptureHandler* handler,
                     ZELCapture::AudioInput* source, unsigned int bytesPerFrame = 1);
    ~AudioWriteThread() override;

    // 1 (and nothing changes) while the thread runs, else stores it and answers 0.
    int setCaptureHandler(ZELCapture::AudioCaptureHandler* handler);
    // Told of a handler failure on the write thread, after which nothing more is delivered.
    void setFailureCall(std::function<void(std::string const&)> call) { m_failureCall = std::move(call); }

    // Any thread; harmless when the thread is not running.
    void stop();
    bool isRunning() const { return m_running; }
    // True on the write thread itself (a failure call runs there).
    bool isCurrentThread() const;

    void run() override;
    void cleanup() override;
    // Delivers one chunk; false when nothing was available.
    bool writeBuffer();

protected:
    // The running flag is set here, before the thread exists, so a stop that
    // follows start at once is never lost.
    void willStart() override;

private:
    void failed(std::string const& what);

    std::atomic<bool> m_running;
    DataBuffer* m_buffer;
    pthread_mutex_t* m_mutex;
    pthread_cond_t* m_condition;
    unsigned int m_chunkBytes; // whole frames
    SoundDescription** m_description;
    ZELCapture::AudioCaptureHandler* m_captureHandler;
    ZELCapture::AudioInput* m_source;
    unsigned char* m_chunk;
    unsigned int m_bytesPerFrame;
    std::atomic<bool> m_failed;
    std::function<void(std::string const&)> m_failureCall;
};
