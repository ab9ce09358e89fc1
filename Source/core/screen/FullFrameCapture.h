// A screen capture that grabs the whole area every frame.
#pragma once

#include "core/screen/ScreenCapture.h"

namespace ZELCapture {

class FullFrameCapture : public ScreenCapture {
public:
    // See ScreenCapture's constructor.
    FullFrameCapture(tagZELImageFormat* format, CapturePosition* origin);
    ~FullFrameCapture() override = default;

    // Marks the whole area changed and grabs it; `frame` must have pixels.
    void captureDirtyArea(FrameBuffer* frame) override;
    // captureDirtyArea, then true.
    bool captureFrame(FrameBuffer* frame) override;
};

} // namespace ZELCapture
