// Foundation's object model as far as the framework calls it: reference-
// counted objects and the per-thread autorelease pools that end them.
//
// alloc/new give an object with one reference, which the caller releases;
// class methods and getters return autoreleased objects, which live until
// the innermost NSAutoreleasePool of the calling thread is released (or,
// without one, until the thread ends). retain and release are thread-safe,
// so an object may be handed from one thread to another; pools are per thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class NSObject {
public:
    NSObject() = default;
    NSObject(NSObject const&) = delete;
    NSObject& operator=(NSObject const&) = delete;
    NSObject* retain();
    // Retains unless the last reference is already gone (the object is being
    // destroyed); for a holder that only knows the object may still be alive.
    bool tryRetain();
    // The release that takes the last reference deletes the object.
    void release();
    // Hands one reference to the calling thread's innermost pool.
    NSObject* autorelease();
    long retainCount() const { return m_retainCount.load(); }
    // What "%@" prints for the object.
    virtual std::string description() const;

protected:
    virtual ~NSObject() = default;

private:
    std::atomic<long> m_retainCount{1};
};

// `new NSAutoreleasePool` opens a pool on the calling thread; release() drains
// it (and any pool opened after it) and ends it.
class NSAutoreleasePool : public NSObject {
public:
    NSAutoreleasePool();
    void drain() { release(); }

protected:
    ~NSAutoreleasePool() override;

private:
    friend class NSObject;
    std::vector<NSObject*> m_objects;
};

class NSData : public NSObject {
public:
    explicit NSData(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    const void* bytes() const { return m_bytes.data(); }
    size_t length() const { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

// Retains `value` into `slot` and releases what was there (either may be null).
template <class T>
void NSObjectAssign(T*& slot, T* value)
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
