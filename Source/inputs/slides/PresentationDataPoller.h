// Samples, at every poll, the current slide of the Keynote or PowerPoint show
// whose window is front-most, and hands each new slide once to its handler.
// poll() runs on the presentation input's poll thread (it sends the Apple
// Events), write() on its write thread, flushBuffers() on the stopping thread;
// they meet only in the ring of two slides. The handler must be set before the
// input starts.
#pragma once

#include <vector>

#include "core/inputs/SamplePoller.h"
#include "inputs/slides/ApplescriptImpl.h"
#include "inputs/slides/SlideInfo.h"

namespace ZELCapture {

class PresentationWatcher;

class PresentationDataPoller : public SamplePoller<PresentationDataPoller, SlideInfo> {
public:
    // Makes the chooser and a Keynote and a PowerPoint watcher, in that order.
    PresentationDataPoller();
    ~PresentationDataPoller() override;

    void poll(double rate) override;
    // Passes on a slide that has a title and was not written before.
    void write() override;

    // The watcher of the running application whose window is front-most, or null.
    PresentationWatcher* findCurrentWatcher() const;

private:
    ApplescriptImpl* m_applescript;
    std::vector<PresentationWatcher*> m_watchers;
};

} // namespace ZELCapture
