#include "platform/actorlib/Actor.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <future>

namespace ActorLib {

Actor::Actor() : m_name("actor") {}

Actor::~Actor()
{
    // The owner is meant to quit and join first; a still-running thread would
    // otherwise outlive its object (and std::thread would end the process).
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable()) {
        std::fprintf(stderr, "actor %s destroyed while running: quitting it\n", m_name.c_str());
        Message quitMessage(nullptr, kQuit);
        m_queue.push(quitMessage);
        m_thread.join();
    }
}

void Actor::receive(Message* message)
{
    m_queue.push(*message);
}

void Actor::setName(std::string const& name)
{
    m_name = name;
}

void Actor::addListener(int code, MessageReceiver* receiver, int receiverCode)
{
    m_listeners[code] = Listener{receiver, receiverCode};
}

int Actor::receiverCode(int code) const
{
    auto it = m_listeners.find(code);
    return it == m_listeners.end() ? code : it->second.code;
}

void Actor::setFailureObserver(std::function<void(std::string const&)> observer)
{
    m_failureObserver = std::move(observer);
}

void Actor::emit(int code)
{
    auto it = m_listeners.find(code);
    if (it == m_listeners.end())
        return;
    Message message(this, it->second.code);
    it->second.receiver->receive(&message);
}

void Actor::emit(int code, Message* message)
{
    auto it = m_listeners.find(code);
    if (it == m_listeners.end())
        return;
    message->sender = this;
    it->second.receiver->receive(message);
}

void Actor::start()
{
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        if (m_thread.joinable())
            return;
        std::promise<void> named;
        std::future<void> isNamed = named.get_future();
        m_thread = std::thread(&Actor::threadMain, this, std::move(named));
        isNamed.wait(); // callers may look for the thread by its name as soon as start returns
    }
    startHook();
}

void Actor::join()
{
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        if (!m_thread.joinable())
            return;
        m_thread.join();
    }
    joinHook();
}

bool Actor::guarded(const std::function<void()>& step)
{
    std::string failure;
    try {
        step();
        return true;
    } catch (std::exception const& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    std::fprintf(stderr, "actor %s: %s\n", m_name.c_str(), failure.c_str());
    if (m_failureObserver) {
        try {
            m_failureObserver(failure);
        } catch (...) {
            std::fprintf(stderr, "actor %s: failure observer threw\n", m_name.c_str());
        }
    }
    return false;
}

void Actor::threadMain(std::promise<void> named)
{
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    named.set_value();
    guarded([this] { init(); });
    guarded([this] { run(); });
}

void Actor::run()
{
    for (;;) {
        Message message = nextMessage();
        if (message.code == kQuit) {
            guarded([this] { quit(); });
            return;
        }
        guarded([this, &message] { handleMessage(&message); });
    }
}

} // namespace ActorLib
