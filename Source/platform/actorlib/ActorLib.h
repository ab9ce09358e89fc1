// The actor library: actors with message queues, typed messages, a blocking
// receiver and periodic timers.
#pragma once

#include "platform/actorlib/Actor.h"
#include "platform/actorlib/Message.h"
#include "platform/actorlib/Receiver.h"
#include "platform/actorlib/Timer.h"
