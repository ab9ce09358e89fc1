// The live cursor's properties as CoreGraphics answers them. Any thread.
#pragma once

#include "core/cursor/LiveCursorProperties.h"

namespace ZELCapture {

class CGSLiveCursorProperties : public LiveCursorProperties {
public:
    // Puts the system's cursor state behind CoreGraphics' answers, unless a
    // source (a test's) is already in place.
    CGSLiveCursorProperties();
    bool visible() override;
    bool drawnInFrameBuffer() override;
};

} // namespace ZELCapture
