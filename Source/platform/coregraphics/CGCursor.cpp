#include "platform/coregraphics/CGCursor.h"

namespace platform {
namespace {

std::atomic<CursorStateSource*> s_cursorStateSource{nullptr};

} // namespace

void setCursorStateSource(CursorStateSource* source) { s_cursorStateSource.store(source); }

CursorStateSource* cursorStateSource() { return s_cursorStateSource.load(); }

} // namespace platform

boolean_t CGCursorIsVisible()
{
    platform::CursorStateSource* source = platform::cursorStateSource();
    return source ? source->cursorIsVisible() : 1;
}

boolean_t CGCursorIsDrawnInFramebuffer()
{
    platform::CursorStateSource* source = platform::cursorStateSource();
    return source ? source->cursorIsDrawnInFramebuffer() : 0;
}
