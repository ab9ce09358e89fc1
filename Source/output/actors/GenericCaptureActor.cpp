#include "output/actors/GenericCaptureActor.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>
#include <limits>

#include "ZELCapture/ZELException.h"
#include "core/foundation/Buffer.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/cursor/CGSLiveCursorProperties.h"
#include "core/cursor/CursorCapture.h"
#include "core/screen/ScreenCapture.h"
#include "core/foundation/Thread.h"
#include "core/foundation/ThreadPriorities.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

using namespace ScreenPipeline;

template <class T>
GenericCaptureActor<T>::GenericCaptureActor(ScreenCapture* screenCapture, CursorCapture* cursorCapture, double fps,
                                            int bufferCount, bool burnInCursor)
    : m_screenCapture(screenCapture),
      m_cursorCapture(cursorCapture),
      m_fps(fps),
      m_draining(false),
      m_bufferCount(bufferCount),
      m_clockOrigin(0.0),
      m_periodsScheduled(0),
      m_finalPeriods(0),
      m_currentCursor(nullptr),
      m_nextCursorId(1),
      m_liveCursorProperties(nullptr),
      m_burnInCursor(burnInCursor),
      m_hasBurntArea(false),
      m_burntArea{0, 0, 0, 0}
{
    ZEL_ASSERT(m_screenCapture);
    if (!(fps > 0.0))
        throw ZELException("The capture rate must be above 0 frames per second.");
    setName("capture");
    m_screenCapture->retain();
    if (m_cursorCapture) {
        m_cursorCapture->retain();
        m_liveCursorProperties = new CGSLiveCursorProperties();
    }
}

template <class T>
GenericCaptureActor<T>::~GenericCaptureActor()
{
    joinHook();
    m_screenCapture->release();
    if (m_cursorCapture)
        m_cursorCapture->release();
    delete m_currentCursor;
    delete m_liveCursorProperties;
}

template <class T>
void GenericCaptureActor<T>::init()
{
    Thread::setCurrentPthreadPriority(ThreadPriorities::screenCaptureThread());
}

template <class T>
void GenericCaptureActor<T>::quit()
{
    // The buffers stay the input's; forget them so a later prepare starts clean.
    m_freeBuffers.clear();
    m_draining = false;
    m_clockOrigin = 0.0;
    m_periodsScheduled = 0;
    m_finalPeriods = 0;
    m_hasBurntArea = false;
    emit(ActorLib::kQuit);
}

template <class T>
void GenericCaptureActor<T>::joinHook()
{
    discardLeftovers();
}

template <class T>
void GenericCaptureActor<T>::discardLeftovers()
{
    // A cursor image can arrive after 'quit' ended the thread; nobody else frees it.
    ActorLib::Message leftover;
    while (takeLeftoverMessage(&leftover)) {
        if (leftover.code == kCursorImage)
            delete ActorLib::safe_cast<Buffer<CursorBuffer*>>(&leftover);
    }
}

template <class T>
void GenericCaptureActor<T>::handleMessage(ActorLib::Message* message)
{
    switch (message->code) {
    case kBufferFree:
        onBufferHome(message);
        break;
    case kFrameTick:
        onTick();
        break;
    case kCursorImage:
        onCursorImage(message);
        break;
    case kPause:
        onPause();
        break;
    case kResume:
        // A new segment starts now, whatever time passed while paused.
        m_clockOrigin = platform::corefoundation::currentClock().now();
        m_periodsScheduled = 0;
        m_finalPeriods = 0;
        m_draining = false;
        break;
    default:
        ZEL_ASSERT(false);
    }
}

template <class T>
void GenericCaptureActor<T>::onBufferHome(ActorLib::Message* message)
{
    T* buffer = ActorLib::safe_cast<T>(message);
    ZEL_ASSERT(buffer != nullptr);
    m_freeBuffers.push_back(ActorLib::unique_ptr<T>(buffer));
    if (!m_draining)
        return;
    captureFinalFrame();
    if (static_cast<int>(m_freeBuffers.size()) == m_bufferCount)
        emit(kDrained);
}

template <class T>
void GenericCaptureActor<T>::onPause()
{
    if (!m_draining) {
        // The segment ends now: its last frame stands for the periods since the previous one.
        m_draining = true;
        m_finalPeriods = 0;
        if (m_clockOrigin > 0.0)
            m_finalPeriods = std::max(0, periodsDue(platform::corefoundation::currentClock().now()));
        captureFinalFrame();
    }
    if (static_cast<int>(m_freeBuffers.size()) >= m_bufferCount)
        emit(kDrained);
}

template <class T>
void GenericCaptureActor<T>::captureFinalFrame()
{
    if (m_finalPeriods <= 0 || m_freeBuffers.empty())
        return;
    const int periods = m_finalPeriods;
    m_finalPeriods = 0; // a failing grab is not tried again
    doCapture(periods);
}

template <class T>
int GenericCaptureActor<T>::periodsDue(double now) const
{
    const double due = std::floor((now - m_clockOrigin) * m_fps + 0.5) - static_cast<double>(m_periodsScheduled);
    return static_cast<int>(std::clamp(due, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                       static_cast<double>(std::numeric_limits<int32_t>::max())));
}

template <class T>
void GenericCaptureActor<T>::onTick()
{
    if (m_draining || m_freeBuffers.empty())
        return; // the periods of a dropped tick are counted into the next frame
    // Periods are counted on the monotonic clock: a step of the wall clock can
    // neither stall capture nor make one frame stand for the step.
    const double now = platform::corefoundation::currentClock().now();
    if (m_clockOrigin <= 0.0) {
        m_clockOrigin = now;
        m_periodsScheduled = 0;
        doCapture(1);
        return;
    }
    const double scheduled = static_cast<double>(m_periodsScheduled);
    if ((now - m_clockOrigin) * m_fps - scheduled < -1.0) {
        // The clock went back: carry on from here as if on schedule.
        m_clockOrigin = now - scheduled / m_fps;
        return;
    }
    const int periods = periodsDue(now);
    if (periods >= 1)
        doCapture(periods);
}

template <class T>
void GenericCaptureActor<T>::onCursorImage(ActorLib::Message* message)
{
    auto* carrier = ActorLib::safe_cast<Buffer<CursorBuffer*>>(message);
    ZEL_ASSERT(carrier != nullptr);
    CursorBuffer* received = carrier->m_value;
    delete m_currentCursor;
    m_currentCursor = nullptr;
    if (received != nullptr) {
        m_currentCursor = new CursorBuffer(*received);
        received->copyTo(m_currentCursor);
        m_currentCursor->m_changed = true;
        m_screenCapture->manipulateMouse(m_currentCursor);
        m_currentCursor->m_cursorId = static_cast<uint32_t>(m_nextCursorId++);
    }
    emit(kCursorTaken);
    delete carrier; // the image it points to stays with the cursor-capture actor
}

template <class T>
T* GenericCaptureActor<T>::takeFreeBuffer()
{
    T* buffer = m_freeBuffers.front().release();
    m_freeBuffers.pop_front();
    return buffer;
}

template <class T>
void GenericCaptureActor<T>::returnUnfilled(T* buffer)
{
    m_freeBuffers.push_front(ActorLib::unique_ptr<T>(buffer));
}

template <class T>
void GenericCaptureActor<T>::captureInto(CaptureBuffer* slot, int periods)
{
    m_periodsScheduled += static_cast<uint64_t>(periods);
    if (m_cursorCapture) {
        CGPoint location = m_cursorCapture->getLocation();
        CursorBuffer* cursor = slot->m_cursor;
        if (m_currentCursor && cursor) {
            m_currentCursor->copyTo(cursor);
            cursor->m_position = location;
            cursor->m_changed = false;
            cursor->m_visible = m_liveCursorProperties->visible();
            cursor->m_needsDrawing = !m_liveCursorProperties->drawnInFrameBuffer();
            m_screenCapture->manipulateMouse(cursor);
        }
    }
    m_screenCapture->prepCaptureFrame(nullptr);
    m_screenCapture->captureDirtyArea(slot->m_frame);
    slot->m_captureTime = CFAbsoluteTimeGetCurrent();
    slot->m_rate = static_cast<float>(m_fps);
    slot->m_periods = periods;
    if (m_burnInCursor) {
        tagZELRect where{0, 0, 0, 0};
        const bool drawn = cursorBurnArea(slot, &where);
        addCursorAreas(slot, drawn, where);
        if (drawn)
            burnInCursor(slot, where);
    }
}

template <class T>
bool GenericCaptureActor<T>::cursorBurnArea(CaptureBuffer* slot, tagZELRect* where) const
{
    CursorBuffer* cursor = slot->m_cursor;
    FrameBuffer* frame = slot->m_frame;
    if (cursor == nullptr || frame == nullptr || !cursor->m_visible || !cursor->m_needsDrawing)
        return false;
    if (cursor->m_data == nullptr)
        return false; // no image has arrived yet
    CGRect rect = CGRectMake(cursor->m_position.x - cursor->m_hotSpot.x,
                             cursor->m_position.y - (static_cast<CGFloat>(cursor->m_height) - cursor->m_hotSpot.y),
                             static_cast<CGFloat>(cursor->m_width), static_cast<CGFloat>(cursor->m_height));
    if (rect.origin.x == 0 && rect.origin.y == 0 && rect.size.width == 0 && rect.size.height == 0)
        return false; // the zero rectangle: nothing to draw
    *where = ZELRectCreate(
        static_cast<int>(std::trunc(rect.origin.x)),
        static_cast<int>(std::trunc(static_cast<CGFloat>(frame->m_height) - rect.origin.y - rect.size.height)),
        static_cast<int>(std::trunc(rect.size.width)), static_cast<int>(std::trunc(rect.size.height)));
    return true;
}

template <class T>
void GenericCaptureActor<T>::addCursorAreas(CaptureBuffer* slot, bool drawn, tagZELRect const& where)
{
    FrameBuffer* frame = slot->m_frame;
    if (frame == nullptr)
        return;
    const bool hadArea = m_hasBurntArea;
    const tagZELRect previous = m_burntArea;
    m_hasBurntArea = drawn;
    m_burntArea = where;
    FrameBuffer::DirtyRects rects = frame->getDirtyRects();
    if (!rects)
        return; // a grabber without rectangles: nothing is coded by them
    const CGRect full = CGRectMake(0, 0, CGFloat(frame->m_width), CGFloat(frame->m_height));
    if (rects->size() == 1 && CGRectEqualToRect(rects->front(), full))
        return; // grabbed whole: every area is in the frame and coded
    auto extended = boost::make_shared<std::vector<CGRect>>(*rects);
    auto add = [&](tagZELRect const& area) {
        CGRect r = CGRectIntersection(CGRectMake(CGFloat(area.x), CGFloat(area.y), CGFloat(area.width),
                                                 CGFloat(area.height)),
                                      full);
        if (CGRectIsNull(r) || CGRectIsEmpty(r))
            return;
        // The frame holds the screen only inside its rectangles: the area
        // comes from the screen, without any cursor burnt into it before.
        m_screenCapture->captureFrameRectToBuffer(frame->m_data, r);
        extended->push_back(r);
    };
    if (hadArea)
        add(previous);
    if (drawn && !(hadArea && previous.x == where.x && previous.y == where.y && previous.width == where.width &&
                   previous.height == where.height))
        add(where);
    frame->setDirtyRects(extended);
}

template <class T>
void GenericCaptureActor<T>::burnInCursor(CaptureBuffer* slot, tagZELRect const& where)
{
    tagZELRect area = where;
    slot->m_frame->alphaBlit(slot->m_cursor, &area);
}

template class GenericCaptureActor<CaptureBuffer>;
template class GenericCaptureActor<CompressedCaptureBuffer>;

} // namespace ZELCapture
