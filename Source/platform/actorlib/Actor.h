// Actors: a thread that handles the messages of its own queue one at a time,
// in arrival order, and passes results on to the listeners wired to its codes.
//
// Lifecycle: construct, setName, addListener (all before start), start, then
// messages; a 'quit' message ends the thread after everything queued before
// it; join; then the creator deletes the actor. init, handleMessage and quit
// run only on the actor's thread, so an actor's own fields need no lock.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/actorlib/Message.h"
#include "platform/actorlib/MessageQueue.h"

namespace ActorLib {

class Actor : public MessageReceiver {
public:
    Actor();
    ~Actor() override;
    Actor(Actor const&) = delete;
    Actor& operator=(Actor const&) = delete;

    // Any thread, also before start and after the thread ended: queues a copy.
    void receive(Message* message) override;
    // The thread's loop: 'quit' calls quit() and ends it, every other code goes to handleMessage.
    virtual void run();

    // The thread's name as the system shows it (at most 15 characters are kept).
    void setName(std::string const& name);
    std::string const& name() const { return m_name; }

    // Before start: each later emit of `code` reaches `receiver` (which must
    // outlive this actor's use of it) under `receiverCode`. One listener per code.
    void addListener(int code, MessageReceiver* receiver, int receiverCode);
    // The code a listener gets for `code`; `code` itself when nobody listens.
    int receiverCode(int code) const;

    // Called from the owning thread; returns once the new thread carries its
    // name. init() runs on the new thread before the first message, also
    // before messages queued before start. Again after join: a new thread.
    void start();
    // Waits for the thread to end, then calls joinHook(); returns at once when
    // the actor was never started or is already joined.
    void join();

    // Called on the actor's thread with the text of an exception that escaped
    // init, handleMessage or quit; the actor then goes on with its next
    // message. Set before start.
    void setFailureObserver(std::function<void(std::string const&)> observer);

    // A message without payload to the listener of `code`; never waits for it.
    void emit(int code);
    // `message` to the listener of `code`, its sender set to this actor and
    // its code left as the caller set it; the payload's ownership passes on.
    // Nobody listening to `code` drops the message (the payload is not deleted).
    void emit(int code, Message* message);
    template <class T>
    void emit(int code, unique_ptr<T> payload)
    {
        TypedMessage<T> message(receiverCode(code), payload);
        emit(code, &message);
    }

protected:
    virtual void startHook() {}
    virtual void joinHook() {}
    virtual void quit() {}
    virtual void handleMessage(Message* /*message*/) {}
    virtual void init() {}

    // Takes the next message, waiting for one.
    Message nextMessage() { return m_queue.pop(); }
    MessageQueue& queue() { return m_queue; }
    // After the thread has ended: takes out what is still queued, so an owner
    // can free payloads that arrived too late to be handled.
    bool takeLeftoverMessage(Message* out) { return m_queue.tryPop(out); }
    // Runs `step` and turns an escaping exception into a report; false when one escaped.
    bool guarded(const std::function<void()>& step);

private:
    void threadMain(std::promise<void> named);

    struct Listener {
        MessageReceiver* receiver;
        int code;
    };
    std::map<int, Listener> m_listeners;
    MessageQueue m_queue;
    std::string m_name;
    std::function<void(std::string const&)> m_failureObserver;
    std::mutex m_threadMutex;
    std::thread m_thread;
};

// The base of every framework actor.
class SimpleActor : public Actor {
public:
    SimpleActor() = default;
    ~SimpleActor() override = default;
};

} // namespace ActorLib
