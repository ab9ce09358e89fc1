// Scripted screen and cursor captures and a recording video handler for the
// tests of the threaded screen inputs. The captures number their calls, so a
// frame tells which tick filled it and which cursor it carries.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>
#include <mutex>
#include <set>
#include <vector>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/VideoEventIssuer.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/cursor/CursorCapture.h"
#include "core/images/FrameBuffer.h"
#include "core/screen/ScreenCapture.h"
#include "support/IdleCaptureHandler.h"

namespace zeltest {

// A screen capture with no display behind it: each grab writes the grab's
// number (from 1) into the frame's first four bytes. Grabs listed in
// `failing` return false.
class ScriptedScreenCapture : public ZELCapture::ScreenCapture {
public:
    explicit ScriptedScreenCapture(uint32_t width = 64, uint32_t height = 32, std::set<int> failing = {})
        : m_failing(std::move(failing))
    {
        m_format = tagZELImageFormat{width, height, kZELPixelFormatBGRA, 4};
        m_captureRect = tagZELRect{0, 0, int32_t(width), int32_t(height)};
    }

    void captureDirtyArea(ZELCapture::FrameBuffer*) override {}
    bool captureFrame(ZELCapture::FrameBuffer* frame) override
    {
        int grab = ++m_grabs;
        uint32_t stamp = uint32_t(grab);
        std::memcpy(frame->m_data, &stamp, sizeof stamp);
        return m_failing.count(grab) == 0;
    }
    void prepCaptureFrame(ZELCapture::FrameBuffer* frame) override
    {
        if (frame == nullptr)
            ++m_preps;
    }
    void attachToCaptureBufferArray(ZELCapture::CaptureBufferArray* buffers) override { m_attached = buffers; }
    // Moves the cursor into frame coordinates the simple way: y from the bottom.
    void manipulateMouse(ZELCapture::CursorBuffer* cursor) override
    {
        ++m_mouseCalls;
        cursor->switchYOrientation(float(m_format.height));
    }
    bool isFlipped() override { return false; }

    std::atomic<int> m_grabs{0};
    std::atomic<int> m_preps{0};
    std::atomic<int> m_mouseCalls{0};
    ZELCapture::CaptureBufferArray* m_attached = nullptr;

private:
    std::set<int> m_failing;
};

// A cursor capture that puts its call number (from 1) in the cursor's x and
// reports a new image once, on call `newImageAt`, as a real capture does when
// the image changes: later calls see the buffer already holds it.
class ScriptedCursorCapture : public ZELCapture::CursorCapture {
public:
    explicit ScriptedCursorCapture(int newImageAt = 1) : m_newImageAt(newImageAt) {}
    ZELImage* getCursorImage() override { return nullptr; }
    void captureCursor(ZELCapture::CursorBuffer* cursor) override
    {
        int call = ++m_calls;
        uint32_t wanted = call >= m_newImageAt ? 2 : 1;
        cursor->m_changed = cursor->m_cursorId != wanted;
        cursor->m_cursorId = wanted;
        cursor->m_position = CGPoint{float(call), 10.0f};
    }
    std::atomic<int> m_calls{0};

private:
    int m_newImageAt;
};

// What a frame looked like when it reached the handler.
struct ReceivedFrame {
    uint32_t grab;       // the screen grab that filled it
    double captureTime;
    int32_t periods;
    float rate;
    bool hasCursor;
    CGPoint cursorPosition;
    bool cursorChanged;
    ZELCapture::VideoEventIssuer* issuer;
};

// Keeps every frame it is given; may take a while over each one.
class RecordingVideoHandler : public IdleCaptureHandler<ZELCapture::VideoCaptureHandler> {
public:
    int getNumScreenFramesWritten() override { return int(count()); }

    void addInput(ZELCapture::VideoEventIssuer* issuer) override { m_inputs.push_back(issuer); }
    void videoEvent(ZELCapture::VideoEventIssuer* issuer, ZELCapture::CaptureBuffer* buffer) override
    {
        ReceivedFrame f{};
        ZELCapture::FrameBuffer* frame = buffer->getFrameBuffer();
        size_t at = m_grabAtLastPixel ? frame->byteCount() - sizeof f.grab : 0;
        std::memcpy(&f.grab, frame->m_data + at, sizeof f.grab);
        f.captureTime = buffer->m_captureTime;
        f.periods = buffer->m_periods;
        f.rate = buffer->m_rate;
        f.issuer = issuer;
        if (ZELCapture::CursorBuffer* cursor = buffer->getCursorBuffer()) {
            f.hasCursor = true;
            f.cursorPosition = cursor->m_position;
            f.cursorChanged = cursor->m_changed;
        }
        if (m_inspect)
            m_inspect(buffer);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(f);
        }
        m_arrived.notify_all();
        if (m_delay.count() > 0)
            std::this_thread::sleep_for(m_delay);
    }
    void videoEvent(ZELCapture::VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                    ICMCompressionFrameOptionsRef) override
    {
    }

    size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    std::vector<ReceivedFrame> frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    // Waits (at most `limit`, a bound against hangs, not a timing check) for `n` frames.
    bool waitFor(size_t n, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [&] { return m_frames.size() >= n; });
    }

    std::chrono::milliseconds m_delay{0};
    // Where the capture wrote the grab's number: the first four bytes, or the
    // last pixel (for real grabs, which fill the rest).
    bool m_grabAtLastPixel = false;
    std::function<void(ZELCapture::CaptureBuffer*)> m_inspect;
    std::vector<ZELCapture::VideoEventIssuer*> m_inputs;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<ReceivedFrame> m_frames;
};

} // namespace zeltest
