// The capture actor of a screen pipeline ("capture"): turns screen-timer ticks
// into captured frames in the free buffers it holds, counts how many timer
// periods each frame stands for, copies in the cursor and burns it in when
// asked, and sends each filled buffer downstream.
//
// Periods are counted to the nearest whole period from the clock origin: a
// tick that comes less than half a period early still captures. The origin is
// the instant of 'resm' (the input sends it at every start and resume, so the
// first frame of a segment starts there) or, without one, the first tick. At
// 'paws' one last frame stands for the periods since the previous one, so a
// segment lasts from its start to its pause or stop.
//
// T is the buffer that circulates: CaptureBuffer, or CompressedCaptureBuffer
// whose m_buffer is the slot to fill. The buffers belong to the screen input;
// the actor holds the free ones and never deletes one. Everything below runs
// on the actor's thread only, so nothing needs a lock.
#pragma once

#include <cstdint>
#include <deque>

#include "ZELCapture/ZELRect.h"
#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class CaptureBuffer;
class CursorBuffer;
class CursorCapture;
class LiveCursorProperties;
class ScreenCapture;

template <class T>
class GenericCaptureActor : public ActorLib::SimpleActor {
public:
    // Retains `screenCapture` (required) and `cursorCapture` (may be null) for
    // the actor's life; `fps` must be above 0. `bufferCount` is how many
    // buffers the input hands out in all.
    GenericCaptureActor(ScreenCapture* screenCapture, CursorCapture* cursorCapture, double fps, int bufferCount,
                        bool burnInCursor);
    ~GenericCaptureActor() override;

    // After the thread ended and every actor that sends to it has ended too:
    // drops the messages that came too late (buffers stay the input's, cursor
    // images are freed), so a later start does not take a buffer twice.
    void discardLeftovers();

protected:
    void quit() override;
    void handleMessage(ActorLib::Message* message) override;
    void init() override;
    // After the thread ended: discardLeftovers (what the pipeline sends later
    // is the owner's to discard once it has ended).
    void joinHook() override;
    // Captures one frame standing for `periods` timer periods into the first free buffer.
    virtual void doCapture(int periods) = 0;

    // The shared steps of doCapture: the cursor, the grab, the stamps and the burn-in.
    void captureInto(CaptureBuffer* slot, int periods);
    // Takes the first free buffer off the list (the caller checked there is one).
    T* takeFreeBuffer();
    // Puts a buffer that could not be filled back at the head of the list.
    void returnUnfilled(T* buffer);

    ScreenCapture* m_screenCapture;
    CursorCapture* m_cursorCapture;
    std::deque<ActorLib::unique_ptr<T>> m_freeBuffers;
    double m_fps;
    bool m_draining;
    int m_bufferCount;
    double m_clockOrigin;        // on the monotonic clock; 0 = not started
    uint64_t m_periodsScheduled; // periods accounted for since m_clockOrigin
    int m_finalPeriods;          // periods the last frame of a pausing segment stands for; 0 = none due
    CursorBuffer* m_currentCursor;
    int m_nextCursorId;
    LiveCursorProperties* m_liveCursorProperties;
    bool m_burnInCursor;
    // Where the cursor was burnt into the last frame (frame coordinates), so
    // the next frame codes that area again without it.
    bool m_hasBurntArea;
    tagZELRect m_burntArea;

private:
    void onTick();
    void onPause();
    // Periods due at `now` that no frame stands for yet, to the nearest whole period.
    int periodsDue(double now) const;
    // The last frame of a segment, once a buffer is free for it.
    void captureFinalFrame();
    void onBufferHome(ActorLib::Message* message);
    void onCursorImage(ActorLib::Message* message);
    // The frame area the cursor is burnt into; false when none is drawn.
    bool cursorBurnArea(CaptureBuffer* slot, tagZELRect* where) const;
    // With a changed-area grabber the burnt cursor lies outside the grabbed
    // rectangles: grab the cursor's last and current areas afresh and add
    // them to the frame's rectangles, so the coders carry the cursor and
    // clear its old place.
    void addCursorAreas(CaptureBuffer* slot, bool drawn, tagZELRect const& where);
    void burnInCursor(CaptureBuffer* slot, tagZELRect const& where);
};

class CompressedCaptureBuffer;
extern template class GenericCaptureActor<CaptureBuffer>;
extern template class GenericCaptureActor<CompressedCaptureBuffer>;

} // namespace ZELCapture
