// The RLE actor of the KARV route ("rle"): decides per frame whether it is a
// key frame, codes each changed rectangle with DeltaRLE against its reference
// picture (the picture the decoder holds), keeps that picture current, and
// sends downstream each coded rectangle (8), then one frame end (7) carrying
// the capture slot. The picture and the key-frame policy last across a
// pause and start afresh after 'quit'. Everything runs on the actor's own thread.
#pragma once

#include <memory>

#include "core/foundation/ImageFormat.h"
#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class RLEActor : public ActorLib::SimpleActor {
public:
    // The reference picture takes `format` (the capture area's size, its
    // pixel format and bytes per pixel), zeroed. Frames must have that format;
    // its pixel format must be 32 or 'BGRA' (assertion at the first frame).
    RLEActor(tagZELImageFormat* format, long keyFrameRate, float dataThreshold);
    ~RLEActor() override;

protected:
    void handleMessage(ActorLib::Message* message) override;
    void init() override;
    void quit() override;

private:
    void codeFrame(ActorLib::Message* message);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ZELCapture
