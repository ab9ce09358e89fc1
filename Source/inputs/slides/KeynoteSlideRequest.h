// Keynote's current slide: whether the show plays, the current slide's ID,
// and (for a new slide that is not skipped) its title, body and notes.
#pragma once

#include "inputs/slides/SlideRequest.h"

namespace ZELCapture {

class KeynoteSlideRequest : public SlideRequest {
public:
    KeynoteSlideRequest(PresentationWatcher* watcher, int slideDataCaptureMask)
        : SlideRequest(watcher, slideDataCaptureMask)
    {
    }
    // A slide already seen comes back with its ID and no texts.
    std::unique_ptr<SlideInfo> execute() override;

    // The questions, as Keynote's scripting dictionary names them.
    static char const* playingFormatString();
    static char const* currentSlideIdFormatString();
    static char const* skippedFormatString();
    static char const* titleFormatString();
    static char const* bodyFormatString();
    static char const* notesFormatString();
};

} // namespace ZELCapture
