// Doubles for the Flash controller's tests: a video source that says whether
// it is flipped, sound inputs (one fed by the test, one on a thread of its own
// in real time), capture slots of known pixels and sound descriptions.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/AudioInput.h"
#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/CaptureState.h"
#include "ZELCapture/VideoEventIssuer.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "platform/quicktime/Sound.h"

namespace controllertest {

using namespace ZELCapture;

constexpr uint32_t kBGRA = 0x42475241;

class Source : public VideoEventIssuer {
public:
    explicit Source(bool flipped, int width = 16, int height = 16) : m_flipped(flipped), m_w(width), m_h(height) {}
    bool isFlipped() override { return m_flipped; }
    tagZELRect getRect() override { return ZELRectCreate(0, 0, m_w, m_h); }
    unsigned int getFrameRate() override { return 10; }
    uint32_t getPixelFormat() override { return kBGRA; }
    unsigned int getBytesPerPixel() override { return 4; }

private:
    bool m_flipped;
    int m_w, m_h;
};

// A sound input whose sound the test hands over itself.
class FedSound : public AudioInput {
public:
    explicit FedSound(std::string uid = "fed") : AudioInput(1, 22050, 16, 0x6C70636D), m_uid(std::move(uid)) {}
    std::string getUid() const override { return m_uid; }
    void prepareCapture() override { m_state = Prepared; }
    void startCapture() override { m_state = Running; }
    void pauseCapture() override { m_state = Paused; }
    void unpauseCapture() override { m_state = Running; }
    void stopCapture() override { m_state = Stopped; }
    int state() const override { return m_state; }
    std::string name() const override { return "fed sound"; }

private:
    std::string m_uid;
    std::atomic<int> m_state{Stopped};
};

inline SoundDescription** describe(double rate, unsigned channels, unsigned bits, uint32_t flags)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = flags;
    f.mBitsPerChannel = bits;
    f.mChannelsPerFrame = channels;
    f.mBytesPerFrame = f.mBytesPerPacket = (bits / 8) * channels;
    f.mFramesPerPacket = 1;
    SoundDescriptionHandle d = nullptr;
    QTSoundDescriptionCreate(&f, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_AnyVersion, &d);
    return d;
}

inline SoundDescription** floatStereo44100()
{
    return describe(44100, 2, 32, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked);
}

// A sound input on a thread of its own: from start to stop it delivers a
// 441 Hz sine as 32-bit float stereo at 44100 Hz, in 10 ms pieces, at the pace
// of the clock. Pause holds it.
class ToneThreadInput : public AudioInput {
public:
    ToneThreadInput() : AudioInput(2, 44100, 32, 0x6C70636D), m_description(floatStereo44100()) {}
    ~ToneThreadInput() override
    {
        stopCapture();
        DisposeHandle(reinterpret_cast<Handle>(m_description));
    }
    std::string getUid() const override { return "tone-thread"; }
    void prepareCapture() override { m_state = Prepared; }
    void startCapture() override
    {
        m_state = Running;
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    void pauseCapture() override { m_state = Paused; }
    void unpauseCapture() override { m_state = Running; }
    void stopCapture() override
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        m_state = Stopped;
    }
    int state() const override { return m_state; }
    std::string name() const override { return "tone thread"; }
    long framesDelivered() const { return m_frames; }

private:
    void run()
    {
        auto start = std::chrono::steady_clock::now();
        std::vector<float> piece;
        while (m_running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            long due = long(elapsed * 44100) - m_frames;
            if (due <= 0 || m_state != Running)
                continue;
            piece.resize(size_t(due) * 2);
            for (long i = 0; i < due; ++i) {
                float v = float(0.5 * std::sin(2 * M_PI * 441.0 * double(m_frames + i) / 44100.0));
                piece[size_t(i) * 2] = piece[size_t(i) * 2 + 1] = v;
            }
            m_frames += due;
            if (m_captureHandler)
                m_captureHandler->audioEvent(this, reinterpret_cast<short*>(piece.data()),
                                             unsigned(piece.size() * sizeof(float)), m_description);
        }
    }

    SoundDescription** m_description;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_state{Stopped};
    std::atomic<long> m_frames{0};
};

// A capture slot of `width` x `height` BGRA pixels with a cursor buffer.
struct Slot {
    Slot(int width, int height, uint32_t pixelFormat = kBGRA)
    {
        tagZELImageFormat format{unsigned(width), unsigned(height), pixelFormat, 4};
        buffer = new CaptureBuffer(&format, CaptureBuffer::kWithFrame | CaptureBuffer::kWithCursor);
        buffer->retain();
        buffer->m_periods = 1;
        buffer->m_rate = 10;
    }
    ~Slot() { buffer->release(); }
    Slot(Slot const&) = delete;
    Slot& operator=(Slot const&) = delete;
    unsigned char* pixels() { return buffer->m_frame->m_data; }
    CaptureBuffer* buffer;
};

} // namespace controllertest
