#include "platform/foundation/NSObject.h"

#include <cstdio>

namespace {

// The pools of this thread, innermost last; objects autoreleased with no pool
// open are kept by a pool that ends with the thread.
struct ThreadPools {
    std::vector<NSAutoreleasePool*> open;
    std::vector<NSObject*> orphans;
    ~ThreadPools()
    {
        for (NSObject* object : orphans)
            object->release();
    }
};

thread_local ThreadPools t_pools;

} // namespace

NSObject* NSObject::retain()
{
    m_retainCount.fetch_add(1);
    return this;
}

bool NSObject::tryRetain()
{
    long count = m_retainCount.load();
    while (count > 0)
        if (m_retainCount.compare_exchange_weak(count, count + 1))
            return true;
    return false;
}

void NSObject::release()
{
    if (m_retainCount.fetch_sub(1) <= 1)
        delete this;
}

NSObject* NSObject::autorelease()
{
    if (t_pools.open.empty())
        t_pools.orphans.push_back(this);
    else
        t_pools.open.back()->m_objects.push_back(this);
    return this;
}

std::string NSObject::description() const
{
    char text[48];
    std::snprintf(text, sizeof text, "<NSObject: %p>", static_cast<const void*>(this));
    return text;
}

NSAutoreleasePool::NSAutoreleasePool() { t_pools.open.push_back(this); }

NSAutoreleasePool::~NSAutoreleasePool()
{
    // Pools opened after this one end with it.
    while (!t_pools.open.empty() && t_pools.open.back() != this) {
        NSAutoreleasePool* inner = t_pools.open.back();
        inner->release();
    }
    if (!t_pools.open.empty())
        t_pools.open.pop_back();
    // Releasing may autorelease more; they belong to the pool now innermost.
    std::vector<NSObject*> objects;
    objects.swap(m_objects);
    for (NSObject* object : objects)
        object->release();
}
