// One time-stamped sample and the hand-over state that passes it from the
// thread that takes it to the thread that writes it.
#pragma once

#include "ZELCapture/Object.h"
#include "core/images/CaptureBuffer.h"

namespace ZELCapture {

template <class T>
class Buffer : public Object {
public:
    Buffer() : m_value{}, m_time(0), m_lock(nullptr, 0) {}
    ~Buffer() override = default;
    Buffer(Buffer const&) = delete;
    Buffer& operator=(Buffer const&) = delete;

    // The taking side fills these between m_lock.lockForCapture() and
    // unlockFromCapture(); the writing side reads them between
    // lockForWriting() and unlockFromWriting().
    T m_value;
    double m_time; // CFAbsoluteTime, less the paused seconds for most sources
    CaptureBuffer m_lock; // only its hand-over state is used
    // Set with a real sample, cleared by the writing side: a slot marked
    // captured without it only releases a waiting writer (see RingRWArray::flush).
    bool m_fresh = false;
};

} // namespace ZELCapture
