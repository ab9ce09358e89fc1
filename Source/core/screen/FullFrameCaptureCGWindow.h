// A screen capture that grabs the whole area every frame as an image of the
// window list, drawn into the frame's CoreGraphics context: frames are blue,
// green, red, alpha, top row first. Offered to the host; the framework builds none.
#pragma once

#include "core/screen/ScreenCapture.h"

namespace ZELCapture {

class FullFrameCaptureCGWindow : public ScreenCapture {
public:
    // See ScreenCapture's constructor.
    FullFrameCaptureCGWindow(tagZELImageFormat* format, CapturePosition* origin);
    ~FullFrameCaptureCGWindow() override = default;

    // Marks the whole area changed and grabs it at the origin's current
    // position; `frame` must have pixels. Without an image the frame keeps its pixels.
    void captureDirtyArea(FrameBuffer* frame) override;
    // captureDirtyArea, then true.
    bool captureFrame(FrameBuffer* frame) override;
    // Flips a changed cursor image (and its hot spot), then makes the position
    // relative to the origin.
    void manipulateMouse(CursorBuffer* cursor) override;
};

} // namespace ZELCapture
