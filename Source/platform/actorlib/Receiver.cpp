#include "platform/actorlib/Receiver.h"

namespace ActorLib {

void Receiver::receive(Message* message)
{
    m_queue.push(*message);
}

void Receiver::poll(Message* out)
{
    *out = m_queue.pop();
}

} // namespace ActorLib
