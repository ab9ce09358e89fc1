// One hand-over slot between a capturing thread and a writing thread: a frame,
// a cursor image, the frame's timing and a two-state handshake. The capturer
// waits in lockForCapture() until the slot is free, fills it and calls
// unlockFromCapture(); the writer waits in lockForWriting() until it is
// captured, uses it and calls unlockFromWriting(). The state hands the contents
// to exactly one side at a time, so they need no lock of their own.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "ZELCapture/Object.h"
#include "ZELCapture/PthreadMutex.h"
#include "core/foundation/ImageFormat.h"

namespace ZELCapture {

class FrameBuffer;
class CursorBuffer;

class CaptureBuffer : public Object {
public:
    enum : unsigned char {
        kWithFrame = 1,  // a FrameBuffer of the format
        kWithCursor = 2, // an empty CursorBuffer
    };

    // `frameFormat` must not be null when the flags ask for a frame (assertion).
    // Throws SetupException when the frame's CoreVideo view cannot be made.
    CaptureBuffer(tagZELImageFormat* frameFormat, unsigned char flags);
    // Clones of the other's images (this slot holds their only reference), its
    // timing and state, and a mutex and conditions of its own.
    CaptureBuffer(CaptureBuffer const& other);
    CaptureBuffer& operator=(CaptureBuffer const&) = delete;
    ~CaptureBuffer() override;

    // A copy with a reference count of 0 (the caller takes it).
    CaptureBuffer* clone() const;

    // Capturing thread: waits until the slot is free.
    void lockForCapture();
    // Capturing thread: marks the slot captured and wakes the writer.
    void unlockFromCapture();
    // Writing thread: waits until the slot is captured.
    void lockForWriting();
    // Writing thread: marks the slot free and wakes the capturer.
    void unlockFromWriting();
    // Free, no periods, images reset. Only while no thread uses the slot.
    void reset();

    CursorBuffer* getCursorBuffer() const { return m_cursor; }
    FrameBuffer* getFrameBuffer() const { return m_frame; }
    // 0 free, 1 captured; read under the slot's mutex.
    int32_t state() const;

    FrameBuffer* m_frame;
    CursorBuffer* m_cursor;
    int32_t m_periods; // timer periods the frame stands for (1 + missed)
    float m_rate;      // frames per second at which m_periods counts
    uint32_t m_reserved;

private:
    class Condition {
    public:
        Condition() { pthread_cond_init(&m_cond, nullptr); }
        ~Condition() { pthread_cond_destroy(&m_cond); }
        Condition(Condition const&) = delete;
        Condition& operator=(Condition const&) = delete;
        void wait(PthreadMutex& mutex) { pthread_cond_wait(&m_cond, mutex.native()); }
        void signal() { pthread_cond_signal(&m_cond); }

    private:
        pthread_cond_t m_cond;
    };

    int32_t m_state;
    mutable PthreadMutex m_mutex; // guards m_state
    Condition m_captured;         // signalled when the slot becomes captured
    Condition m_written;          // signalled when the slot becomes free

public:
    double m_captureTime; // CFAbsoluteTime stamped by the capturer
};

} // namespace ZELCapture
