// Messages of the actor library: what travels between actors, the typed
// payload wrapper, the non-owning hand-over pointer, and the receiving end.
#pragma once

#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace ActorLib {

// A four-character control code ('quit', 'strt', ...) as an int, without the
// compiler's multi-character literal warning.
constexpr int fourcc(const char (&code)[5])
{
    return static_cast<int>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                            static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}

constexpr int kQuit = fourcc("quit");
constexpr int kStart = fourcc("strt");
constexpr int kTimer = fourcc("timr");

class Actor;

// One pointer handed from sender to receiver. Copying moves the pointer (the
// source becomes null), so a payload has one holder at a time; it never
// deletes what it points to: the receiver that takes it out owns it.
template <class T>
class unique_ptr {
public:
    unique_ptr() = default;
    explicit unique_ptr(T* p) : m_p(p) {}
    unique_ptr(unique_ptr& other) : m_p(other.release()) {}
    unique_ptr(unique_ptr&& other) noexcept : m_p(other.release()) {}
    unique_ptr& operator=(unique_ptr& other)
    {
        if (this != &other)
            m_p = other.release();
        return *this;
    }
    unique_ptr& operator=(unique_ptr&& other) noexcept
    {
        if (this != &other)
            m_p = other.release();
        return *this;
    }
    ~unique_ptr() = default;

    T* get() const { return m_p; }
    T* release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// What a queue holds: copied by value, so a message built on the sender's
// stack may go out of scope once `receive` returns. The payload is not
// owned by the message; control messages have a null payload and an empty
// type name.
class Message {
public:
    Message() = default;
    Message(Actor* sender, int code, void* payload = nullptr, const char* typeName = "")
        : sender(sender), code(code), payload(payload), typeName(typeName)
    {
    }

    Actor* sender = nullptr;
    int code = 0;
    void* payload = nullptr;
    const char* typeName = ""; // static storage (typeid names or literals)
};

template <class T>
const char* payloadTypeName()
{
    return typeid(T).name();
}

// A message carrying a T; it adds no fields, so copying it as a Message loses nothing.
template <class T>
class TypedMessage : public Message {
public:
    TypedMessage(int code, unique_ptr<T> payload)
        : Message(nullptr, code, payload.release(), payloadTypeName<T>())
    {
    }
};

// The payload as T* when it was sent as a T, else null.
template <class T>
T* safe_cast(const Message* message)
{
    if (message == nullptr || message->payload == nullptr || message->typeName == nullptr)
        return nullptr;
    const char* expected = payloadTypeName<T>();
    if (message->typeName != expected && std::strcmp(message->typeName, expected) != 0)
        return nullptr;
    return static_cast<T*>(message->payload);
}

// Anything that messages can be sent to. `receive` may be called from any
// thread with a message on the caller's stack; it queues a copy and returns
// without waiting for the message to be handled.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual void receive(Message* message) = 0;
};

} // namespace ActorLib
