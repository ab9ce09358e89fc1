// A listener that is no actor: a thread waits on it for one message at a time.
#pragma once

#include "platform/actorlib/Message.h"
#include "platform/actorlib/MessageQueue.h"

namespace ActorLib {

class Receiver : public MessageReceiver {
public:
    Receiver() = default;
    ~Receiver() override = default;

    // Any thread: queues a copy.
    void receive(Message* message) override;
    // Blocks until a message is there and copies it into `out`.
    void poll(Message* out);

private:
    MessageQueue m_queue;
};

} // namespace ActorLib
