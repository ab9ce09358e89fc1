// The screen input of the zel2 route: capture -> "sam" (the zel2 encoding
// actor) -> handler actor, which hands each coded frame to a
// CompressedVideoCaptureHandler (a PembleHandler) on the "handler" thread
// and sends the whole buffer back to the capture actor. Two compressed
// buffers circulate, each with its own capture slot and data; the input owns
// them, and the actors, for its whole life. The capture actor's burn-in is
// off: "sam" paints the cursor itself when asked to.
#pragma once

#include <memory>

#include "output/actors/ActorScreenInput.h"
#include "output/actors/CaptureActorUnifiedBuffers.h"
#include "output/actors/HandlerActorUnifiedBuffers.h"

namespace ZELCapture {

class ActorScreenInputToPembleHandler
    : public ActorScreenInput<CaptureActorUnifiedBuffers, HandlerActorUnifiedBuffers> {
public:
    // `pixelFormat` is the grabber's ('BGRA' or 'RGBA', 4 bytes per pixel;
    // 32 has no zel2 coder); the grabber must have been built in it, with the
    // rectangle's size: ZELException otherwise.
    ActorScreenInputToPembleHandler(ScreenCapture* screenCapture, CursorCapture* cursorCapture, tagZELRect rect,
                                    unsigned fps, uint32_t pixelFormat, unsigned bytesPerPixel, bool drawCursor);
    // Ends the pipeline, then frees the buffers and the encoding actor.
    ~ActorScreenInputToPembleHandler() override;

    // Not retained; set on the set-up thread before prepareCapture.
    void setCaptureHandler(CompressedVideoCaptureHandler* handler);
    std::string name() const override;

    void connectProcessingActors(ActorLib::Actor* from, int fromCode, ActorLib::Actor* to, int toCode) override;
    void sendBuffers(CaptureActorUnifiedBuffers* capture) override;
    void startProcessingActors() override;
    void joinProcessingActors() override;

    // The bytes each buffer holds for a coded frame of a width x height area:
    // the codec's bound, and never less than an uncompressed frame.
    static size_t bufferCapacity(unsigned width, unsigned height);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ZELCapture
