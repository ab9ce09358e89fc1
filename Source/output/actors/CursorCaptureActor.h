// The cursor-capture actor ("cursorCapture"): on each cursor-timer tick looks
// at the cursor image and hands a changed one to the capture actor. At most
// one image is on its way: the next waits until the capture actor says it
// has copied the last (code 30). Runs on its own thread only, except
// lookNow before the thread starts.
#pragma once

#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class CursorBuffer;
class CursorCapture;

class CursorCaptureActor : public ActorLib::SimpleActor {
public:
    // Retains `cursorCapture` (required) for the actor's life.
    explicit CursorCaptureActor(CursorCapture* cursorCapture);
    // Releases the cursor source and frees the last image sent.
    ~CursorCaptureActor() override;

    // Before start, on the set-up thread: looks at the cursor once, as a tick
    // would, so the capture actor has the image before the first frame.
    void lookNow() { onTick(); }

protected:
    void handleMessage(ActorLib::Message* message) override;
    // After the thread ended: an image the capture actor never acknowledged
    // must not block the next recording, and the next recording's first look
    // sends the image afresh (the capture actor may have dropped the last one).
    void joinHook() override;

private:
    void onTick();

    CursorCapture* m_cursorCapture;
    CursorBuffer* m_lastImage; // owned; the capture actor copies it before acknowledging
    bool m_inFlight;
};

} // namespace ZELCapture
