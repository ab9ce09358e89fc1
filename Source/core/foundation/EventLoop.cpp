#include "ZELCapture/EventLoop.h"

#include "platform/carbon/CarbonEvents.h"

namespace ZELCapture {

void runEventLoop(double seconds)
{
    RunCurrentEventLoop(seconds);
}

} // namespace ZELCapture
