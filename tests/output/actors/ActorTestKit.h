// Doubles for the screen-pipeline tests: a grabber and a cursor source that
// tests script, a sink that records what reaches it, and helpers to look at
// the process's threads.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/images/CursorBuffer.h"
#include "core/cursor/CursorCapture.h"
#include "core/cursor/MouseLocationCapture.h"
#include "core/images/FrameBuffer.h"
#include "core/screen/ScreenCapture.h"
#include "platform/coregraphics/CGCursor.h"
#include "platform/actorlib/ActorLib.h"
#include "platform/corefoundation/CFTime.h"
#include "support/IdleCaptureHandler.h"

namespace actortest {

using namespace ZELCapture;

constexpr uint32_t kBGRA = 0x42475241;

inline tagZELImageFormat frameFormat(unsigned width, unsigned height)
{
    return tagZELImageFormat{width, height, kBGRA, 4};
}

// Fills every frame with one colour whose blue channel counts the grabs; can
// be told to fail a grab.
class ScriptedGrabber : public ScreenCapture {
public:
    // An area of the given size at the screen's origin; no display is used.
    ScriptedGrabber(unsigned width, unsigned height, bool flipped) : m_flipped(flipped)
    {
        m_format = frameFormat(width, height);
        m_captureRect = ZELRectCreate(0, 0, static_cast<int>(width), static_cast<int>(height));
    }
    bool captureFrame(FrameBuffer* frame) override
    {
        captureDirtyArea(frame);
        return true;
    }
    void captureDirtyArea(FrameBuffer* frame) override
    {
        const int grab = ++grabs;
        if (grab == failOnGrab)
            throw std::runtime_error("grab failed");
        for (size_t i = 0; i + 3 < frame->byteCount(); i += 4) {
            frame->m_data[i] = static_cast<unsigned char>(grab);
            frame->m_data[i + 1] = 0x40;
            frame->m_data[i + 2] = 0x80;
            frame->m_data[i + 3] = 0xFF;
        }
    }
    bool isFlipped() override { return m_flipped; }

    std::atomic<int> grabs{0};
    std::atomic<int> failOnGrab{0};

private:
    bool m_flipped;
};

class ScriptedMouse : public MouseLocationCapture {
public:
    void updateLocation() override {}
    float getMouseX() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return location.x;
    }
    float getMouseY() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return location.y;
    }
    void getMouseLocation(int* x, int* y) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        *x = static_cast<int>(location.x);
        *y = static_cast<int>(location.y);
    }
    void getMouseLocation(float* x, float* y) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        *x = location.x;
        *y = location.y;
    }
    void set(float x, float y)
    {
        std::lock_guard<std::mutex> lock(mutex);
        location = CGPoint{x, y};
    }

private:
    std::mutex mutex;
    CGPoint location{0, 0};
};

// A cursor source whose image the test sets; a null image is what a failing source answers.
class ScriptedCursor : public CursorCapture {
public:
    ScriptedCursor() : mouse(new ScriptedMouse()) { setMouseLocationCapture(mouse); }
    ~ScriptedCursor() override { delete image; }

    void captureCursor(CursorBuffer*) override {}
    ZELImage* getCursorImage() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++reads;
        return returnNull ? nullptr : image;
    }
    // A solid w x h image of one BGRA colour with the given hot spot.
    void setImage(unsigned width, unsigned height, uint32_t bgra, float hotX, float hotY)
    {
        std::lock_guard<std::mutex> lock(mutex);
        delete image;
        tagZELImageFormat format{width, height, kBGRA, 4};
        image = new ZELImage(&format);
        for (size_t i = 0; i < size_t(width) * height; ++i)
            std::memcpy(image->m_data + i * 4, &bgra, 4);
        m_hotSpot = CGPoint{hotX, hotY};
    }

    ScriptedMouse* mouse;
    std::mutex mutex;
    ZELImage* image = nullptr;
    bool returnNull = false;
    int reads = 0;
};

inline std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The names of every thread of this process.
inline std::multiset<std::string> threadNames()
{
    std::multiset<std::string> names;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        if (std::getline(in, name))
            names.insert(name);
    }
    return names;
}

// Records every frame; can hold frames until released, or throw on one.
class RecordingSink : public zeltest::IdleCaptureHandler<VideoCaptureHandler> {
public:
    struct Frame {
        std::string thread;
        int periods;
        float rate;
        double captureTime;
        std::vector<unsigned char> firstPixel;
        CaptureBuffer* slot;
        bool hasCursorImage;
        uint32_t cursorId;
    };

    void addInput(VideoEventIssuer*) override {}
    void videoEvent(VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                    ICMCompressionFrameOptionsRef) override
    {
    }

    void videoEvent(VideoEventIssuer* issuer, CaptureBuffer* buffer) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        lastIssuer = issuer;
        Frame frame{currentThreadName(), buffer->m_periods, buffer->m_rate, buffer->m_captureTime, {}, buffer,
                    buffer->m_cursor && buffer->m_cursor->m_data, buffer->m_cursor ? buffer->m_cursor->m_cursorId : 0};
        if (buffer->m_frame && buffer->m_frame->m_data)
            frame.firstPixel.assign(buffer->m_frame->m_data, buffer->m_frame->m_data + 4);
        if (inspect)
            inspect(buffer);
        frames.push_back(frame);
        ++held;
        changed.notify_all();
        if (throwOnFrame != 0 && static_cast<int>(frames.size()) == throwOnFrame)
            throw std::runtime_error("disk full");
        changed.wait(lock, [this] { return !holding; });
        --held;
    }

    // Waits until `count` frames have arrived (false after 10 s).
    bool waitForFrames(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= count; });
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
    std::vector<Frame> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;
    std::function<void(CaptureBuffer*)> inspect; // runs on the handler thread
    VideoEventIssuer* lastIssuer = nullptr;
    bool holding = false;
    int held = 0;
    int throwOnFrame = 0;
};

// Installs a manual clock for the test's scope.
class ManualClockScope {
public:
    explicit ManualClockScope(double start = 1000.0) : clock(start) { platform::corefoundation::setClock(&clock); }
    ~ManualClockScope() { platform::corefoundation::setClock(nullptr); }
    platform::corefoundation::ManualClock clock;
};

// What the live cursor properties answer for the scope.
class CursorStateScope {
public:
    CursorStateScope(bool visible, bool drawnInFrameBuffer) : state(visible, drawnInFrameBuffer), scope(&state) {}
    platform::coregraphics::ScriptedCursorState state;
    platform::coregraphics::ScopedCursorStateSource scope;
};

// Keeps what an actor emits, on the emitting thread.
class CollectingReceiver : public ActorLib::MessageReceiver {
public:
    void receive(ActorLib::Message* message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(*message);
    }
    std::vector<ActorLib::Message> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<ActorLib::Message> out;
        out.swap(messages);
        return out;
    }

private:
    std::mutex mutex;
    std::vector<ActorLib::Message> messages;
};

inline void send(ActorLib::MessageReceiver* target, int code)
{
    ActorLib::Message message(nullptr, code);
    target->receive(&message);
}

} // namespace actortest
