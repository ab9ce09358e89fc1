// One question to a presentation application for its current slide. A request
// lives for one poll on the presentation poll thread: made by its watcher,
// executed once, deleted. It retains its watcher meanwhile.
#pragma once

#include <memory>

#include "ZELCapture/Object.h"
#include "inputs/slides/SlideInfo.h"

namespace ZELCapture {

class PresentationWatcher;

// The texts a request reads.
enum SlideDataCaptureMask : int {
    kSlideTitle = 1,
    kSlideBody = 2, // the text of every other text shape, table and WordArt
    kSlideNotes = 4,
};

class SlideRequest : public virtual Object {
public:
    SlideRequest(PresentationWatcher* watcher, int slideDataCaptureMask);
    ~SlideRequest() override;
    SlideRequest(SlideRequest const&) = delete;
    SlideRequest& operator=(SlideRequest const&) = delete;

    // The slide the show is on, or empty when there is nothing to sample.
    // Never throws for an absent or silent application.
    virtual std::unique_ptr<SlideInfo> execute() = 0;

    PresentationWatcher* watcher() { return m_watcher; }
    int slideDataCaptureMask() const { return m_slideDataCaptureMask; }

private:
    PresentationWatcher* m_watcher;
    int m_slideDataCaptureMask;
};

} // namespace ZELCapture
