// The cursor through QuickDraw's cursor data: the image converted to 'BGRA'
// and the cursor's own hot spot.
#pragma once

#include "core/cursor/LiveCursorCapture.h"

namespace ZELCapture {

class QDCursorCapture : public LiveCursorCapture {
public:
    explicit QDCursorCapture(LiveCursorProperties* properties);
    // A new image at every call (see CursorCapture). Null when the cursor data
    // could not be read (11 failed tries, or a pixel map whose rows are too
    // short for its width): callers take null as "no change". The previous
    // image then stays held.
    ZELImage* getCursorImage() override;

    static constexpr int kTries = 11;
};

} // namespace ZELCapture
