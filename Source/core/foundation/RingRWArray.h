// The fixed ring of samples between a poll thread (the taking, "read" side)
// and a write thread, and the one hand-over and stop protocol every ring
// poller follows:
//
//   poll thread:   slot = beginCapture(); fill slot->m_value, m_time; endCapture(slot);
//   write thread:  if (slot = beginWrite()) handler->event(poller, slot)   // frees the slot
//                                     or   skipWrite(slot);                 // no record
//   stopping thread, after the poll thread has ended: flush();
//
// flush() returns once every sample captured before it has been written, and
// releases a writer waiting for a sample that will not come; from then on
// beginWrite() returns null at once until the poll side captures again, which
// also puts the writer back on the slot the poll side fills next.
#pragma once

#include <vector>

#include "ZELCapture/Object.h"
#include "ZELCapture/PthreadMutex.h"

namespace ZELCapture {

template <class T> // T is a Buffer<...>
class RingRWArray : public Object {
public:
    // `size` null slots (at least 1); fill them with setAt right after.
    explicit RingRWArray(int size) : m_slots(size > 0 ? size : 1, nullptr), m_readIndex(0), m_writeIndex(0) {}
    // Releases every sample.
    ~RingRWArray() override
    {
        for (T* slot : m_slots)
            if (slot)
                slot->release();
    }
    RingRWArray(RingRWArray const&) = delete;
    RingRWArray& operator=(RingRWArray const&) = delete;

    // Stores and retains `item` (once per slot, right after construction).
    void setAt(int index, T* item)
    {
        PthreadMutex::Lock lock(m_mutex);
        m_slots[index] = item;
        item->retain();
    }
    T* at(int index)
    {
        PthreadMutex::Lock lock(m_mutex);
        return m_slots[index];
    }
    int size()
    {
        PthreadMutex::Lock lock(m_mutex);
        return int(m_slots.size());
    }
    T* currentRead()
    {
        PthreadMutex::Lock lock(m_mutex);
        return m_slots[m_readIndex];
    }
    void stepRead()
    {
        PthreadMutex::Lock lock(m_mutex);
        m_readIndex = (m_readIndex + 1) % int(m_slots.size());
    }
    T* nextWrite()
    {
        PthreadMutex::Lock lock(m_mutex);
        T* slot = m_slots[m_writeIndex];
        m_writeIndex = (m_writeIndex + 1) % int(m_slots.size());
        return slot;
    }

    // Poll thread: the next slot, once the writer has freed it.
    T* beginCapture()
    {
        T* slot;
        {
            PthreadMutex::Lock lock(m_mutex);
            if (m_flushed) {
                // The released writer stepped past a slot that held no sample.
                m_writeIndex = m_readIndex;
                m_flushed = false;
            }
            slot = m_slots[m_readIndex];
            m_readIndex = (m_readIndex + 1) % int(m_slots.size());
        }
        slot->m_lock.lockForCapture();
        return slot;
    }
    // Poll thread: the slot is filled; wakes the writer.
    void endCapture(T* slot)
    {
        slot->m_fresh = true;
        slot->m_lock.unlockFromCapture();
    }

    // Write thread: waits for the next captured sample; null after a flush
    // (at once, until the poll side captures again).
    T* beginWrite()
    {
        T* slot;
        {
            PthreadMutex::Lock lock(m_mutex);
            if (m_flushed)
                return nullptr;
            slot = m_slots[m_writeIndex];
            m_writeIndex = (m_writeIndex + 1) % int(m_slots.size());
            m_writerWaiting = slot;
        }
        slot->m_lock.lockForWriting();
        {
            PthreadMutex::Lock lock(m_mutex);
            m_writerWaiting = nullptr;
        }
        if (!slot->m_fresh) { // woken by flush(): nothing to write
            slot->m_lock.unlockFromWriting();
            return nullptr;
        }
        slot->m_fresh = false;
        return slot;
    }
    // Write thread: frees a slot from beginWrite() that gives no record.
    void skipWrite(T* slot) { slot->m_lock.unlockFromWriting(); }

    // Stopping thread, after the poll thread has ended (see the top).
    void flush()
    {
        for (size_t i = 0; i < m_slots.size(); ++i)
            at(int(i))->m_lock.lockForCapture(); // every captured slot has been written
        PthreadMutex::Lock lock(m_mutex);
        m_flushed = true;
        if (m_writerWaiting) {
            // Marked captured without a sample: the writer wakes and writes nothing.
            m_writerWaiting->m_fresh = false;
            m_writerWaiting->m_lock.unlockFromCapture();
        }
    }

private:
    std::vector<T*> m_slots;
    int m_readIndex;
    int m_writeIndex;
    PthreadMutex m_mutex; // guards the slots vector, both indexes and the stop state
    bool m_flushed = false;
    T* m_writerWaiting = nullptr; // the slot the writer waits on in beginWrite()
};

} // namespace ZELCapture
