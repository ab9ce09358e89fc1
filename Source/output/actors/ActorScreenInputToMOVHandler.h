// The screen input of the QuickTime-movie route: capture straight to the
// handler actor, which hands each slot of its own ring to a
// VideoCaptureHandler on the "handler" thread. The ring has
// "screenCaptureBufferCount" slots (2 to 16, 4 by default), read from the
// settings when the input is made.
#pragma once

#include "output/actors/ActorScreenInput.h"
#include "output/actors/CaptureActor.h"
#include "output/actors/HandlerActorCaptureBuffer.h"

namespace ZELCapture {

class CaptureBufferArray;

class ActorScreenInputToMOVHandler : public ActorScreenInput<CaptureActor, HandlerActorCaptureBuffer> {
public:
    ActorScreenInputToMOVHandler(ScreenCapture* screenCapture, CursorCapture* cursorCapture, tagZELRect rect,
                                 unsigned fps, uint32_t pixelFormat, unsigned bytesPerPixel, bool burnInCursor);
    // Ends the pipeline, then frees the ring before the template's parts.
    ~ActorScreenInputToMOVHandler() override;

    // Not retained; set on the set-up thread before prepareCapture.
    void setCaptureHandler(VideoCaptureHandler* handler);
    std::string name() const override;

    void connectProcessingActors(ActorLib::Actor* from, int fromCode, ActorLib::Actor* to, int toCode) override;
    void sendBuffers(CaptureActor* capture) override;
    void startProcessingActors() override {}
    void joinProcessingActors() override {}

private:
    CaptureBufferArray* m_buffers;
};

} // namespace ZELCapture
