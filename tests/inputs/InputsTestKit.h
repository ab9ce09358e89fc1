// What the input tests share: a private temporary folder for the error
// report, handlers that log what they are given, and small waits.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/ErrorObserver.h"
#include "support/IdleCaptureHandler.h"
#include "support/TestSupport.h"

namespace inputstest {

// $TMPDIR points into a folder of this test, so NSTemporaryDirectory() and
// the error report are the test's own.
struct PrivateTemporaryFolder {
    zeltest::TempDir dir;
    zeltest::ScopedEnv tmpdir{"TMPDIR", dir.path()};
};

template <class Predicate>
bool waitFor(Predicate done, double seconds = 5)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One pixel-buffer video event as the handler saw it.
struct VideoEvent {
    CVBufferRef frame;
    int64_t displayTime;
    int64_t displayDuration;
    int32_t timeScale;
    uint32_t flags;
};

// Logs every pixel-buffer frame (not retained: only the pointer is compared).
// Held by zeltest::Retained, like every handler.
// `fail` may throw from videoEvent, as a failing writer would.
class VideoLog : public zeltest::IdleCaptureHandler<ZELCapture::VideoCaptureHandler> {
public:
    void addInput(ZELCapture::VideoEventIssuer*) override {}
    void videoEvent(ZELCapture::VideoEventIssuer*, ZELCapture::CaptureBuffer*) override {}
    void videoEvent(ZELCapture::VideoEventIssuer*, CVBufferRef frame, int64_t time, int64_t duration, int32_t scale,
                    uint32_t flags, ICMCompressionFrameOptionsRef) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({frame, time, duration, scale, flags});
        m_threads.push_back(std::this_thread::get_id());
        if (fail)
            fail(m_events.size());
    }
    std::vector<VideoEvent> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t count() { return events().size(); }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    std::function<void(size_t)> fail;

private:
    std::mutex m_mutex;
    std::vector<VideoEvent> m_events;
    std::vector<std::thread::id> m_threads;
};

// One sound event: its bytes' count, whether every byte was zero, and (when
// kept) the bytes.
struct SoundEvent {
    unsigned int bytes;
    bool silent;
    std::string data;
};

class SoundLog : public zeltest::IdleCaptureHandler<ZELCapture::AudioCaptureHandler> {
public:
    explicit SoundLog(bool keepBytes = true) : m_keepBytes(keepBytes) {}
    void addInput(ZELCapture::AudioInput*) override {}
    void audioEvent(ZELCapture::AudioInput*, short* samples, unsigned int bytes, SoundDescription** description) override
    {
        auto const* p = reinterpret_cast<const char*>(samples);
        static const char zeros[65536] = {};
        bool silent = true;
        for (unsigned int at = 0; at < bytes && silent; at += sizeof zeros)
            silent = std::memcmp(p + at, zeros, std::min<size_t>(sizeof zeros, bytes - at)) == 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({bytes, silent, m_keepBytes ? std::string(p, bytes) : std::string()});
        m_description = description;
    }
    void audioEvent(ZELCapture::AudioInput*, short*, unsigned int, int32_t*, int32_t, int32_t,
                    SoundDescription**) override
    {
    }
    std::vector<SoundEvent> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    SoundDescription** description()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_description;
    }

private:
    bool m_keepBytes;
    std::mutex m_mutex;
    std::vector<SoundEvent> m_events;
    SoundDescription** m_description = nullptr;
};

// An error observer that notes the inputs that failed and on which thread.
class FailureLog : public ZELCapture::ErrorObserver {
public:
    void observerUpdate(ZELCapture::MediaInput* input) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inputs.push_back(input);
        m_threads.push_back(std::this_thread::get_id());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inputs.size();
    }
    std::thread::id thread(size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads.at(i);
    }

private:
    std::mutex m_mutex;
    std::vector<ZELCapture::MediaInput*> m_inputs;
    std::vector<std::thread::id> m_threads;
};

} // namespace inputstest
