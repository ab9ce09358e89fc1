// The FIFO behind every actor and receiver: any number of producers, one consumer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/actorlib/Message.h"

namespace ActorLib {

class MessageQueue {
public:
    // Thread-safe; never waits for the consumer.
    void push(const Message& message)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(message);
        }
        m_ready.notify_one();
    }

    // Blocks until a message is there and takes it out.
    Message pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_messages.empty(); });
        Message message = m_messages.front();
        m_messages.pop_front();
        return message;
    }

    // Takes a message out if one arrives before the deadline; false otherwise.
    bool popUntil(std::chrono::steady_clock::time_point deadline, Message* out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_ready.wait_until(lock, deadline, [this] { return !m_messages.empty(); }))
            return false;
        *out = m_messages.front();
        m_messages.pop_front();
        return true;
    }

    // Takes a message out if one is there; never waits.
    bool tryPop(Message* out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_messages.empty())
            return false;
        *out = m_messages.front();
        m_messages.pop_front();
        return true;
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Message> m_messages;
};

} // namespace ActorLib
