// Holds one reference on a framework object for a test's scope.
#pragma once

#include <utility>

namespace zeltest {

template <class T>
class Retained {
public:
    explicit Retained(T* object) : m_object(object) { m_object->retain(); }
    ~Retained() { reset(); }
    Retained(Retained const&) = delete;
    Retained& operator=(Retained const&) = delete;
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    // Gives up the reference now (the object goes when nobody else holds it).
    void reset()
    {
        if (m_object)
            std::exchange(m_object, nullptr)->release();
    }

private:
    T* m_object;
};

} // namespace zeltest
