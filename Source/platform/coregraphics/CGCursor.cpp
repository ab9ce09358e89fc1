#include "platform/coregraphics/CGCursor.h"

namespace platform::coregraphics {
namespace {

std::atomic<CursorStateSource*> s_cursorStateSource{nullptr};

} // namespace

void setCursorStateSource(CursorStateSource* source) { s_cursorStateSource.store(source); }

CursorStateSource* cursorStateSource() { return s_cursorStateSource.load(); }

} // namespace platform::coregraphics

boolean_t CGCursorIsVisible()
{
    platform::coregraphics::CursorStateSource* source = platform::coregraphics::cursorStateSource();
    return source ? source->cursorIsVisible() : 1;
}

boolean_t CGCursorIsDrawnInFramebuffer()
{
    platform::coregraphics::CursorStateSource* source = platform::coregraphics::cursorStateSource();
    return source ? source->cursorIsDrawnInFramebuffer() : 0;
}
