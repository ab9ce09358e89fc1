// The screen input of the KARV route: capture -> RLE actor -> deflate pool ->
// handler actor, which hands each finished frame (its DRDT blocks with the
// capture slot) to a CompressedVideoCaptureHandler on the "handler" thread
// and sends the slot back to the capture actor. Two slots circulate; the
// input owns them, and the actors, for its whole life.
#pragma once

#include <memory>

#include "output/actors/ActorScreenInput.h"
#include "output/actors/CaptureActor.h"
#include "output/actors/HandlerActor.h"

namespace ZELCapture {

class ActorScreenInputToDeltaRLEZlib : public ActorScreenInput<CaptureActor, HandlerActor> {
public:
    // `pixelFormat` is the format the stream states (32 or 'BGRA', 4 bytes
    // per pixel); the grabber must have been built in it, with the
    // rectangle's size, or frames would be labelled with a format they do not
    // have: ZELException then. `workerCount` deflate workers (1 to 32).
    ActorScreenInputToDeltaRLEZlib(ScreenCapture* screenCapture, CursorCapture* cursorCapture, tagZELRect rect,
                                   unsigned fps, long keyFrameRate, float dataThreshold, uint32_t pixelFormat,
                                   unsigned bytesPerPixel, bool burnInCursor, int workerCount = 1);
    // Ends the pipeline, then frees the processing actors and the slots.
    ~ActorScreenInputToDeltaRLEZlib() override;

    // Not retained; set on the set-up thread before prepareCapture.
    void setCaptureHandler(CompressedVideoCaptureHandler* handler);
    std::string name() const override;

    void connectProcessingActors(ActorLib::Actor* from, int fromCode, ActorLib::Actor* to, int toCode) override;
    void sendBuffers(CaptureActor* capture) override;
    void startProcessingActors() override;
    void joinProcessingActors() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ZELCapture
