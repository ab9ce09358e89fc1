// A ring of capture slots that one capturing thread and one writing thread
// walk in the same order from slot 0, so the writer always takes the oldest
// captured slot and the capturer runs at most count() slots ahead.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ZELCapture/Object.h"
#include "ZELCapture/PthreadMutex.h"
#include "core/foundation/ImageFormat.h"

namespace ZELCapture {

class CaptureBuffer;

class CaptureBufferArray : public virtual Object {
public:
    // `count` slots made as CaptureBuffer(frameFormat, flags). A count below 1
    // throws ZELException; a slot that cannot be made throws (SetupException
    // from the frame's CoreVideo view) after releasing the slots already made.
    CaptureBufferArray(tagZELImageFormat* frameFormat, int count, unsigned char flags);
    CaptureBufferArray(CaptureBufferArray const&) = delete;
    CaptureBufferArray& operator=(CaptureBufferArray const&) = delete;
    ~CaptureBufferArray() override;

    int count() const { return m_count; }
    // The slot at `index`, 0 to count() - 1 (not checked).
    CaptureBuffer* at(int index) const { return m_buffers[size_t(index)]; }

    // Capturing thread only.
    CaptureBuffer* currentCapture() const;
    void stepCaptureBuffer();
    // The slot the capturer last stepped past; null before the first step.
    CaptureBuffer* lastCaptured() const;

    // Writing thread: the next slot to write (under the ring's mutex).
    CaptureBuffer* nextWriteBuffer();

    // Indices back to the start and every slot reset; only while no thread runs.
    void reset();

private:
    std::vector<CaptureBuffer*> m_buffers; // one reference each
    int32_t m_count;
    std::atomic<int32_t> m_captureIndex;
    int32_t m_writeIndex; // guarded by m_mutex
    std::atomic<int32_t> m_lastCaptured;
    PthreadMutex m_mutex;
};

} // namespace ZELCapture
