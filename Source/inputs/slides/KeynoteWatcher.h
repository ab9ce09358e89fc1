// The watcher of Keynote: its events go to the application's signature 'keyn'.
#pragma once

#include "inputs/slides/PresentationWatcher.h"

namespace ZELCapture {

class KeynoteWatcher : public PresentationWatcher {
public:
    std::string name() const override { return "Keynote"; }
    std::unique_ptr<AppleEventInterface> sendAppleEventWait(ProcessSerialNumber const* psn, uint32_t eventClass,
                                                            uint32_t eventID, char const* format,
                                                            va_list& args) override;
    using PresentationWatcher::sendAppleEventWait;
    // A new KeynoteSlideRequest.
    SlideRequest* requestForSlide(int slideDataCaptureMask) override;
};

} // namespace ZELCapture
