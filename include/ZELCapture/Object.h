// The framework's intrusive reference count. An object starts at count 0 and
// belongs to whoever retains it first; the release that brings the count to 0
// or below deletes it. The count is not atomic: an object's count is changed
// from one thread at a time (share an object across threads by retaining it
// before the threads start and releasing it after they end).
#pragma once

#include <cstdint>

class Object {
public:
    Object() : m_refCount(0) {}
    Object(Object const&) : m_refCount(0) {}
    Object& operator=(Object const&) { return *this; }
    virtual ~Object() = default;

    void retain() { ++m_refCount; }
    void release()
    {
        if (--m_refCount <= 0)
            delete this;
    }
    int32_t retainCount() const { return m_refCount; }

    // Stores `value` in `slot`, retaining the new object and releasing the old.
    // The new object is retained first, so a value kept alive only by the old
    // occupant of the slot survives the swap.
    template <class T>
    static void setObject(T*& slot, T* value)
    {
        if (slot == value)
            return;
        if (value)
            value->retain();
        T* old = slot;
        slot = value;
        if (old)
            old->release();
    }

private:
    int32_t m_refCount;
};
