// Cursors of known shape put on $DISPLAY's root window through the test client's
// own connection, and the display's cursor read back with XFixes as a reference.
// Use on a private display (the cursor is the display's, shared by all its tests).
#pragma once

#include <cstdint>
#include <vector>

namespace zeltest {

struct ReferenceCursor {
    uint32_t width = 0;
    uint32_t height = 0;
    int hotX = 0;
    int hotY = 0;
    uint64_t serial = 0;
    std::vector<uint32_t> argb; // premultiplied 0xAARRGGBB, as the server hands them
};

// Makes a two-colour cursor of `width` x `height` (at most 32 x 32): a pixel is
// the foreground colour where `shape` says 1 and the background where it says
// 0, transparent where `mask` says 0 (rows of '0'/'1' characters, top first);
// colours are 0xRRGGBB. Defines it on the root window and waits until the
// display shows it.
void showRootCursor(std::vector<const char*> const& shape, std::vector<const char*> const& mask, uint32_t foreground,
                    uint32_t background, int hotX, int hotY);

// The display's cursor now, through the test client's connection.
ReferenceCursor referenceCursor();

} // namespace zeltest
