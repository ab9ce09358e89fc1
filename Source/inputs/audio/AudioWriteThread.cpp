#include "inputs/audio/AudioWriteThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>

#include "ZELCapture/CaptureHandler.h"
#include "core/foundation/ThreadPriorities.h"
#include "core/foundation/ZELAssert.h"
#include "inputs/audio/DataBuffer.h"

AudioWriteThread::AudioWriteThread(DataBuffer* buffer, pthread_mutex_t* mutex, pthread_cond_t* condition,
                                   unsigned int chunkBytes, SoundDescription** description,
                                   ZELCapture::AudioCaptureHandler* handler, ZELCapture::AudioInput* source,
                                   unsigned int bytesPerFrame)
    : Thread(kDefaultPriority, kDefaultPolicy), m_running(false), m_buffer(buffer), m_mutex(mutex),
      m_condition(condition), m_chunkBytes(0), m_description(description), m_captureHandler(handler),
      m_source(source), m_chunk(nullptr), m_bytesPerFrame(bytesPerFrame), m_failed(false)
{
    ZEL_ASSERT(m_bytesPerFrame > 0);
    m_chunkBytes = chunkBytes / m_bytesPerFrame * m_bytesPerFrame;
    ZEL_ASSERT(m_chunkBytes > 0);
    m_chunk = new unsigned char[m_chunkBytes]();
}

namespace {
thread_local const AudioWriteThread* t_current = nullptr;
}

AudioWriteThread::~AudioWriteThread() { delete[] m_chunk; }

bool AudioWriteThread::isCurrentThread() const { return t_current == this; }

int AudioWriteThread::setCaptureHandler(ZELCapture::AudioCaptureHandler* handler)
{
    if (m_running)
        return 1;
    m_captureHandler = handler;
    return 0;
}

void AudioWriteThread::willStart()
{
    ZEL_ASSERT(m_captureHandler != nullptr);
    m_failed = false;
    m_running = true;
}

void AudioWriteThread::stop()
{
    pthread_mutex_lock(m_mutex);
    m_running = false;
    pthread_mutex_unlock(m_mutex);
    pthread_cond_signal(m_condition);
}

void AudioWriteThread::run()
{
    t_current = this;
    try {
        Thread::setCurrentPthreadPriority(ZELCapture::ThreadPriorities::systemAudioWrite());
    } catch (std::exception const&) {
        // The default priority will do.
    }
    pthread_mutex_lock(m_mutex);
    while (m_running && !m_failed) {
        if (m_buffer->bytesAvailable() < m_bytesPerFrame) {
            // The callback signals without the mutex, so a wake-up can be
            // missed: the wait is bounded, and bytes never sit for long.
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 50 * 1000 * 1000;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            pthread_cond_timedwait(m_condition, m_mutex, &until);
            continue;
        }
        pthread_mutex_unlock(m_mutex);
        writeBuffer();
        pthread_mutex_lock(m_mutex);
    }
    pthread_mutex_unlock(m_mutex);
}

void AudioWriteThread::cleanup()
{
    // Everything captured before the stop, then the thread ends.
    while (!m_failed && writeBuffer()) {
    }
    m_running = false;
}

bool AudioWriteThread::writeBuffer()
{
    unsigned int n = m_buffer->bytesAvailable();
    // Whole frames only: a partial frame stays for the next delivery.
    unsigned int k = std::min(n, m_chunkBytes) / m_bytesPerFrame * m_bytesPerFrame;
    if (k == 0 || m_failed)
        return false;
    unsigned int got = 0;
    m_buffer->readData(m_chunk, k, &got);
    if (got == 0)
        return false;
    try {
        m_captureHandler->audioEvent(m_source, reinterpret_cast<short*>(m_chunk), got, m_description);
    } catch (std::exception const& e) {
        failed(e.what());
        return false;
    } catch (...) {
        failed("unknown exception");
        return false;
    }
    return true;
}

void AudioWriteThread::failed(std::string const& what)
{
    m_failed = true;
    std::fprintf(stderr, "ZELCapture: writing sound failed: %s\n", what.c_str());
    if (m_failureCall) {
        try {
            m_failureCall(what);
        } catch (...) {
            std::fprintf(stderr, "ZELCapture: the sound input's failure path failed\n");
        }
    }
}
