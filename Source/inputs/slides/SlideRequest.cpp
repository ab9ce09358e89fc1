#include "inputs/slides/SlideRequest.h"

#include "inputs/slides/PresentationWatcher.h"

namespace ZELCapture {

SlideRequest::SlideRequest(PresentationWatcher* watcher, int slideDataCaptureMask)
    : m_watcher(watcher), m_slideDataCaptureMask(slideDataCaptureMask)
{
    m_watcher->retain();
}

SlideRequest::~SlideRequest() { m_watcher->release(); }

} // namespace ZELCapture
