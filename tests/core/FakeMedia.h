// Small hand-written inputs and handlers that log every call they receive.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/VideoInput.h"

namespace zeltest {

// A log shared by the fakes of one test, so the order across objects shows.
class CallLog {
public:
    void add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    int count(std::string const& entry)
    {
        int n = 0;
        for (auto const& e : entries())
            n += e == entry;
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class FakeHandler : public ZELCapture::VideoCaptureHandler, public ZELCapture::AudioCaptureHandler {
public:
    FakeHandler(CallLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void startCapture() override { m_log.add(m_name + ".start"); }
    void stoppingCapture() override { m_log.add(m_name + ".stopping"); }
    void stopCapture() override
    {
        m_log.add(m_name + ".stop");
        if (onStop)
            onStop(*this);
    }
    double pausingCapture(double seconds) override
    {
        m_log.add(m_name + ".pausing");
        m_pausingSeconds = seconds;
        return pausePoint;
    }
    void pauseCapture(double point) override
    {
        m_log.add(m_name + ".pause(" + std::to_string(point) + ")");
        m_pausedAt = point;
    }
    void unpauseCapture() override { m_log.add(m_name + ".unpause"); }
    int getNumScreenFramesWritten() override { return 0; }
    double maxSecondsRecorded() const override { return 0; }
    double minSecondsRecorded() const override { return minSeconds(); }
    double pauseBufferLength() override { return bufferLength; }

    void addInput(ZELCapture::VideoEventIssuer*) override { m_log.add(m_name + ".addVideoInput"); }
    void videoEvent(ZELCapture::VideoEventIssuer*, ZELCapture::CaptureBuffer*) override {}
    void videoEvent(ZELCapture::VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                    ICMCompressionFrameOptionsRef) override
    {
    }
    void addInput(ZELCapture::AudioInput*) override { m_log.add(m_name + ".addAudioInput"); }
    void audioEvent(ZELCapture::AudioInput*, short*, unsigned int, SoundDescription**) override {}
    void audioEvent(ZELCapture::AudioInput*, short*, unsigned int, int32_t*, int32_t, int32_t,
                    SoundDescription**) override
    {
    }

    double pausePoint = 0;
    double bufferLength = 0;
    // The written time; a test may make it grow as the event loop runs.
    std::function<double()> minSeconds = [] { return 0.0; };
    // Runs after the stop is logged (a handler failing to finish its files throws).
    std::function<void(FakeHandler&)> onStop;
    double m_pausingSeconds = -1;
    double m_pausedAt = -1;

private:
    CallLog& m_log;
    std::string m_name;
};

// An input that reaches each state at once, unless told to prepare late.
class FakeInput : public ZELCapture::VideoInput {
public:
    FakeInput(CallLog& log, std::string name)
        : VideoInput(tagZELRect{0, 0, 16, 16}, 30.0f, 0x42475241u /* BGRA */, 4), m_log(log), m_name(std::move(name))
    {
    }
    ~FakeInput() override
    {
        if (destroyed)
            *destroyed = true;
    }

    void prepareCapture() override
    {
        m_log.add(m_name + ".prepare");
        if (onPrepare)
            onPrepare(*this);
        else
            m_state = ZELCapture::Prepared;
    }
    void startCapture() override
    {
        m_log.add(m_name + ".start");
        m_state = ZELCapture::Running;
        if (onStart)
            onStart(*this);
    }
    void pauseCapture() override
    {
        m_log.add(m_name + ".pause");
        m_state = ZELCapture::Paused;
    }
    void unpauseCapture() override
    {
        m_log.add(m_name + ".unpause");
        m_state = ZELCapture::Running;
    }
    void stopCapture() override
    {
        m_log.add(m_name + ".stop");
        m_state = ZELCapture::Stopped;
        if (onStop)
            onStop(*this);
    }
    int state() const override { return m_state.load(); }
    std::string name() const override { return m_name; }
    bool hasTextData() override { return false; }

    // What a device failure does: stop, enter Errored, tell the observers.
    void fail()
    {
        m_state = ZELCapture::Errored;
        notify();
    }
    void setState(int state) { m_state = state; }
    int retainCountNow() const { return retainCount(); }

    std::function<void(FakeInput&)> onPrepare;
    std::function<void(FakeInput&)> onStart;
    std::function<void(FakeInput&)> onStop;
    bool* destroyed = nullptr;

private:
    CallLog& m_log;
    std::string m_name;
    std::atomic<int> m_state{ZELCapture::Stopped};
};

} // namespace zeltest
