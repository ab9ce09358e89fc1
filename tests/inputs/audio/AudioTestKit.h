// An audio handler that keeps what it is given, for the sound input tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/CaptureHandler.h"
#include "support/IdleCaptureHandler.h"

namespace zeltest {

class KeepingAudioHandler : public IdleCaptureHandler<ZELCapture::AudioCaptureHandler> {
public:
    void addInput(ZELCapture::AudioInput*) override {}
    void audioEvent(ZELCapture::AudioInput* input, short* samples, unsigned int byteCount,
                    SoundDescription** description) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_events;
        m_sizes.push_back(byteCount);
        m_lastInput = input;
        m_lastDescription = description;
        auto* bytes = reinterpret_cast<unsigned char*>(samples);
        m_bytes.insert(m_bytes.end(), bytes, bytes + byteCount);
        m_changed.notify_all();
        if (m_failAfter > 0 && m_events >= m_failAfter)
            throw std::runtime_error("the disk is full");
    }
    void audioEvent(ZELCapture::AudioInput*, short*, unsigned int, int32_t*, int32_t, int32_t,
                    SoundDescription**) override
    {
    }

    // Throws from the `n`th event on.
    void failAfter(int n) { m_failAfter = n; }

    std::vector<unsigned int> sizes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sizes;
    }
    std::vector<float> floats()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<float> f(m_bytes.size() / 4);
        std::memcpy(f.data(), m_bytes.data(), f.size() * 4);
        return f;
    }
    size_t byteCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes.size();
    }
    bool waitForBytes(size_t n, double seconds = 10)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_bytes.size() >= n; });
    }
    SoundDescription** lastDescription()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastDescription;
    }
    ZELCapture::AudioInput* lastInput()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastInput;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_events = 0;
    int m_failAfter = 0;
    std::vector<unsigned int> m_sizes;
    std::vector<unsigned char> m_bytes;
    ZELCapture::AudioInput* m_lastInput = nullptr;
    SoundDescription** m_lastDescription = nullptr;
};

} // namespace zeltest
