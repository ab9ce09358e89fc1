#include "platform/coregraphics/CGCursor.h"

#include <exception>

#include "platform/quickdraw/XFixesCursor.h"

namespace platform::coregraphics {
namespace {

class SystemCursorState : public CursorStateSource {
public:
    bool cursorIsVisible() override
    {
        try {
            return quickdraw::showsSomething(quickdraw::currentCursorImage());
        } catch (std::exception const&) {
            return true; // the display went away: keep the default answer
        }
    }
    // The server composes the cursor over the screen; grabs never contain it.
    bool cursorIsDrawnInFramebuffer() override { return false; }
};

} // namespace

void useSystemCursorState()
{
    static SystemCursorState s_system;
    if (cursorStateSource())
        return;
    try {
        quickdraw::currentCursorImage(); // reachable, with XFixes
    } catch (std::exception const&) {
        return;
    }
    setCursorStateSource(&s_system);
}

} // namespace platform::coregraphics
