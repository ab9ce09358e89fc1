// The capture actor of the route whose buffers are compressed buffers, each
// carrying its own capture slot, so the encoder's output travels with the frame.
#pragma once

#include "output/actors/GenericCaptureActor.h"

namespace ZELCapture {

class CaptureActorUnifiedBuffers : public GenericCaptureActor<CompressedCaptureBuffer> {
public:
    CaptureActorUnifiedBuffers(ScreenCapture* screenCapture, CursorCapture* cursorCapture, double fps,
                               int bufferCount, bool burnInCursor);
    ~CaptureActorUnifiedBuffers() override = default;

protected:
    void doCapture(int periods) override;
};

} // namespace ZELCapture
