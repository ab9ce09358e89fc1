#include "inputs/slides/PresentationDataPoller.h"

#include <memory>
#include <utility>

#include "inputs/slides/KeynoteWatcher.h"
#include "inputs/slides/PowerpointWatcher.h"
#include "inputs/slides/SlideRequest.h"

namespace ZELCapture {

PresentationDataPoller::PresentationDataPoller() : m_applescript(new ApplescriptImpl)
{
    for (PresentationWatcher* watcher : {static_cast<PresentationWatcher*>(new KeynoteWatcher),
                                         static_cast<PresentationWatcher*>(new PowerpointWatcher)}) {
        watcher->retain();
        m_watchers.push_back(watcher);
    }
}

PresentationDataPoller::~PresentationDataPoller()
{
    for (PresentationWatcher* watcher : m_watchers)
        watcher->release();
    delete m_applescript;
}

PresentationWatcher* PresentationDataPoller::findCurrentWatcher() const
{
    std::vector<std::pair<ProcessSerialNumber, PresentationWatcher*>> candidates;
    for (PresentationWatcher* watcher : m_watchers) {
        ProcessSerialNumber psn;
        if (watcher->findProcess(&psn) == 1)
            candidates.emplace_back(psn, watcher);
    }
    // With no application running the window list is not read.
    return candidates.empty() ? nullptr : m_applescript->findCurrentWatcher(candidates);
}

void PresentationDataPoller::poll(double)
{
    PresentationWatcher* watcher = findCurrentWatcher();
    if (!watcher)
        return;
    std::unique_ptr<SlideRequest> request(watcher->requestForSlide(-1));
    if (!request)
        return;
    std::unique_ptr<SlideInfo> info = request->execute();
    if (!info)
        return;
    // Waits until the write thread has consumed what the slot held.
    Buffer<SlideInfo>* slot = m_ring->beginCapture();
    slot->m_time = info->time() - (m_timeOffsetProvider ? m_timeOffsetProvider->offset() : 0.0);
    slot->m_value = *info; // clears the written flag
    m_ring->endCapture(slot);
}

void PresentationDataPoller::write()
{
    Buffer<SlideInfo>* slot = m_ring->beginWrite();
    if (!slot)
        return;
    SlideInfo& slide = slot->m_value;
    // A Keynote slide seen before comes without a title: consumed, not written.
    if (!slide.title() || slide.written) {
        m_ring->skipWrite(slot);
        return;
    }
    ZEL_ASSERT(m_handler != NULL);
    slide.written = true; // while the slot is still ours: the handler frees it
    m_handler->event(this, slot);
}

} // namespace ZELCapture
