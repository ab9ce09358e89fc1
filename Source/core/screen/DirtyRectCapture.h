// Screen captures that grab only what the window server reports redrawn.
#pragma once

#include "core/screen/DirtyRectCollector.h"
#include "core/screen/ScreenCapture.h"

class ZELImage;

namespace ZELCapture {

class DirtyRectCapture : public ScreenCapture {
public:
    // The ScreenCapture constructor, then a screen-refresh provider and a
    // collector on the 16 x 8 grid that the window server feeds from then on.
    // Throws as ScreenCapture's, and SetupException when refreshes cannot be watched.
    DirtyRectCapture(tagZELImageFormat* format, CapturePosition* origin);
    // Stops the collecting first, so no callback meets a half-destroyed capture.
    ~DirtyRectCapture() override;

protected:
    // Writes the area under the collector's mutex (the callbacks read it there).
    void refreshOrigin() override;

    bool m_firstFrameCaptured;
    ZELImage* m_image;
    DirtyRectCollector* m_collector;
};

class DirtyRectCaptureDirect : public DirtyRectCapture {
public:
    DirtyRectCaptureDirect(tagZELImageFormat* format, CapturePosition* origin);
    ~DirtyRectCaptureDirect() override = default;

    // Grabs the whole area on the first frame and while the system draws the
    // cursor into the frame buffer, else only the collected rectangles; gives the
    // frame the grabbed rectangles in frame coordinates, clipped to the frame.
    void captureDirtyArea(FrameBuffer* frame) override;
    // captureDirtyArea, then true.
    bool captureFrame(FrameBuffer* frame) override;
    void prepCaptureFrame(FrameBuffer* frame) override;
};

} // namespace ZELCapture
