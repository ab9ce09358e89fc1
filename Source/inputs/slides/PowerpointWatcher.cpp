#include "inputs/slides/PowerpointWatcher.h"

#include "inputs/slides/PowerpointSlideRequest.h"

namespace ZELCapture {

std::unique_ptr<AppleEventInterface> PowerpointWatcher::sendAppleEventWait(ProcessSerialNumber const* psn,
                                                                           uint32_t eventClass, uint32_t eventID,
                                                                           char const* format, va_list& args)
{
    return sendAddressed(typeProcessSerialNumber, psn, sizeof *psn, eventClass, eventID, format, args);
}

SlideRequest* PowerpointWatcher::requestForSlide(int slideDataCaptureMask)
{
    return new PowerpointSlideRequest(this, slideDataCaptureMask);
}

} // namespace ZELCapture
