// The watcher of Microsoft PowerPoint: its events go to the process found.
#pragma once

#include "inputs/slides/PresentationWatcher.h"

namespace ZELCapture {

class PowerpointWatcher : public PresentationWatcher {
public:
    std::string name() const override { return "Microsoft PowerPoint"; }
    std::unique_ptr<AppleEventInterface> sendAppleEventWait(ProcessSerialNumber const* psn, uint32_t eventClass,
                                                            uint32_t eventID, char const* format,
                                                            va_list& args) override;
    using PresentationWatcher::sendAppleEventWait;
    // A new PowerpointSlideRequest.
    SlideRequest* requestForSlide(int slideDataCaptureMask) override;
};

} // namespace ZELCapture
