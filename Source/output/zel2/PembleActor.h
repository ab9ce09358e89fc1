// The encoding actor of the zel2 route ("sam"): keeps a persistent picture of
// the capture area, paints the cursor into the pictures itself, and codes
// each frame with the screen codec in look-ahead mode into the buffer's data.
// Each coded frame therefore carries the picture of the previous capture
// (with its cursor), a key frame the current one; the first frame only primes
// the actor and goes back uncoded (26); from then on frames go on as 25. The
// first coded frame and every keyFrameRate-th frame are key frames.
//
// Threads: everything runs on the actor's own thread; the persistent
// picture, the codec, the policy and the last cursor are touched only there.
// They last across a pause and start afresh after 'quit' (a new recording).
#pragma once

#include <memory>

#include "core/foundation/ImageFormat.h"
#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class PembleActor : public ActorLib::SimpleActor {
public:
    // The persistent picture takes `format` (the capture area's size, the
    // grabber's pixel format, 4 bytes per pixel); `flipped`: frames are stored
    // bottom row first. `pixelFormat` must be 'BGRA' or 'RGBA': 32 has no
    // encoder and is refused with ZELException; other values are a broken
    // invariant. Frames must carry the persistent picture's format, and their
    // buffers hold at least VeskH263::requiredEncodeBufferSize bytes.
    PembleActor(tagZELImageFormat* format, long keyFrameRate, bool flipped, int pixelFormat, bool drawCursor);
    ~PembleActor() override;

protected:
    void init() override;
    void quit() override;
    // Message 23 (a captured frame); another code is a broken invariant. A
    // frame that cannot be coded goes back to the capture actor uncoded (26)
    // and the exception passes on to the failure observer.
    void handleMessage(ActorLib::Message* message) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pimpl;
};

} // namespace ZELCapture
