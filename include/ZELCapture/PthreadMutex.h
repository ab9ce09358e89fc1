// A plain (non-recursive) POSIX mutex and its scoped lock.
#pragma once

#include <pthread.h>

class PthreadMutex {
public:
    PthreadMutex() { pthread_mutex_init(&m_mutex, nullptr); }
    ~PthreadMutex() { pthread_mutex_destroy(&m_mutex); }
    PthreadMutex(PthreadMutex const&) = delete;
    PthreadMutex& operator=(PthreadMutex const&) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    pthread_mutex_t* native() { return &m_mutex; }

    // Held from construction to the end of the enclosing scope.
    class Lock {
    public:
        explicit Lock(PthreadMutex& mutex) : m_mutex(&mutex) { m_mutex->lock(); }
        // Lets const member functions lock a member mutex.
        explicit Lock(PthreadMutex const& mutex) : m_mutex(const_cast<PthreadMutex*>(&mutex)) { m_mutex->lock(); }
        ~Lock() { m_mutex->unlock(); }
        Lock(Lock const&) = delete;
        Lock& operator=(Lock const&) = delete;

    private:
        PthreadMutex* m_mutex;
    };

private:
    pthread_mutex_t m_mutex;
};
