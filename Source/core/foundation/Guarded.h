// Data that several threads share, reachable only under its own mutex:
// `lock()` returns an access that holds the mutex for as long as it lives and
// gives the data through `->` and `*`. The Guarded owns the data; an access
// must not outlive it, nor be kept across a call that may lock it again on
// the same thread (the mutex is not recursive).
//
//     struct Shared { bool holding = false; std::list<Frame> held; };
//     Guarded<Shared> m_shared;
//     ...
//     auto shared = m_shared.lock();
//     shared->held.push_back(frame);
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "core/foundation/ZELAssert.h"

template <typename T>
class Guarded {
public:
    template <typename Data>
    class BasicAccess {
    public:
        ~BasicAccess() { m_owner.release(); }
        BasicAccess(BasicAccess const&) = delete;
        BasicAccess& operator=(BasicAccess const&) = delete;

        Data* operator->() const { return m_data; }
        Data& operator*() const { return *m_data; }

    private:
        friend class Guarded;
        BasicAccess(Guarded const& owner, Data* data) : m_owner(owner), m_data(data) { m_owner.acquire(); }

        Guarded const& m_owner;
        Data* m_data;
    };
    using Access = BasicAccess<T>;
    using ConstAccess = BasicAccess<T const>;

    template <typename... Args>
    explicit Guarded(Args&&... args) : m_data(std::forward<Args>(args)...)
    {
    }
    Guarded(Guarded const&) = delete;
    Guarded& operator=(Guarded const&) = delete;

    // Waits for the mutex; any thread.
    Access lock() { return Access(*this, &m_data); }
    ConstAccess lock() const { return ConstAccess(*this, &m_data); }

    // The data for code that runs inside a locked section of the calling
    // thread without holding its access: a callback that a call made under the
    // lock makes back on the same thread. Ends the process when the calling
    // thread does not hold the lock.
    T& held()
    {
        ZEL_ASSERT(m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id());
        return m_data;
    }

private:
    void acquire() const
    {
        m_mutex.lock();
        m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void release() const
    {
        m_holder.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }

    mutable std::mutex m_mutex;
    // Who holds the mutex, for held(): only the holder ever finds its own id.
    mutable std::atomic<std::thread::id> m_holder{};
    T m_data;
};
