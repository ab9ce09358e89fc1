#include "inputs/slides/KeynoteWatcher.h"

#include "inputs/slides/KeynoteSlideRequest.h"

namespace ZELCapture {

std::unique_ptr<AppleEventInterface> KeynoteWatcher::sendAppleEventWait(ProcessSerialNumber const*,
                                                                        uint32_t eventClass, uint32_t eventID,
                                                                        char const* format, va_list& args)
{
    const OSType signature = FOUR_CHAR_CODE("keyn");
    return sendAddressed(typeApplSignature, &signature, sizeof signature, eventClass, eventID, format, args);
}

SlideRequest* KeynoteWatcher::requestForSlide(int slideDataCaptureMask)
{
    return new KeynoteSlideRequest(this, slideDataCaptureMask);
}

} // namespace ZELCapture
