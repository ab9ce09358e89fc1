#include "core/cursor/CGSLiveCursorProperties.h"

#include "platform/coregraphics/CGCursor.h"

namespace ZELCapture {

CGSLiveCursorProperties::CGSLiveCursorProperties() { platform::coregraphics::useSystemCursorState(); }

bool CGSLiveCursorProperties::visible() { return CGCursorIsVisible() != 0; }

bool CGSLiveCursorProperties::drawnInFrameBuffer() { return CGCursorIsDrawnInFramebuffer() != 0; }

} // namespace ZELCapture
