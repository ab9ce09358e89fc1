// The capture actor of the routes whose buffers are plain capture slots.
#pragma once

#include "output/actors/GenericCaptureActor.h"

namespace ZELCapture {

class CaptureActor : public GenericCaptureActor<CaptureBuffer> {
public:
    CaptureActor(ScreenCapture* screenCapture, CursorCapture* cursorCapture, double fps, int bufferCount,
                 bool burnInCursor);
    ~CaptureActor() override = default;

protected:
    void doCapture(int periods) override;
};

} // namespace ZELCapture
