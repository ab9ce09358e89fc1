// One reference on a framework object for the builder's scope: what the
// builder makes is held until whoever keeps it has retained it, so a throw
// part way releases everything not yet handed on. Set-up thread only.
#pragma once

#include <utility>

#include "ZELCapture/Object.h"

namespace ZELCapture {

template <class T>
class Held {
public:
    // Takes `object` (may be null) and retains it.
    explicit Held(T* object = nullptr) : m_object(object)
    {
        if (m_object)
            m_object->retain();
    }
    ~Held()
    {
        if (m_object)
            m_object->release();
    }
    Held(Held&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;
    Held& operator=(Held&&) = delete;

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

// A new object, held from the start.
template <class T, class... Arguments>
Held<T> hold(Arguments&&... arguments)
{
    return Held<T>(new T(std::forward<Arguments>(arguments)...));
}

} // namespace ZELCapture
