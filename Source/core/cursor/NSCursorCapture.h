// The cursor through AppKit: the current cursor's image as a 32-bit bitmap
// with alpha last (labelled 32, bytes red, green, blue, alpha) and its hot spot.
#pragma once

#include <atomic>

#include "core/cursor/LiveCursorCapture.h"

namespace ZELCapture {

class NSCursorCapture : public LiveCursorCapture {
public:
    explicit NSCursorCapture(LiveCursorProperties* properties);
    // A new image at every call (see CursorCapture); also takes the cursor's
    // hot spot. Throws SetupException when there is no display.
    ZELImage* getCursorImage() override;

    // The current cursor's image as a new ZELImage (count 0), and its hot spot.
    static ZELImage* NSCursorImageToZELImage(CGPoint* hotSpot = nullptr);

private:
    static std::atomic<bool> s_firstCapture;
};

} // namespace ZELCapture
