// Pixel memory shared with the X server, so that a grab lands in a screen frame
// without a copy of ours: the server writes the pixels (with their channels in
// the frame's order and an opaque alpha) straight into the frame.
//
// Memory comes from here only once the framework's X connection is open (this
// never opens it) and the server can share memory; otherwise callers use plain
// memory and the ordinary grab. Every call is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/coregraphics/ScreenPixels.h"

namespace platform::coregraphics {

// Zeroed memory of `size` bytes that the server can write into, or null (see
// above). Free it with freeScreenMemory.
void* allocateScreenMemory(size_t size);

// Frees memory that allocateScreenMemory answered, after the server has let go
// of it; false (and nothing done) for any other memory.
bool freeScreenMemory(void* memory);

// Grabs the screen inside `rect` (global coordinates) into `frame`: screen
// memory holding frameWidth x frameHeight 4-byte pixels in `order`, rows top
// first and 4 x frameWidth bytes apart, so that the rectangle's top-left pixel
// lands at (x, y). Nothing else of the frame changes; alpha is 255. Answers
// false, leaving the frame as it was, when this cannot be done: the frame is not
// screen memory, the rectangle does not fit it, part of it is off the displays,
// or the server lacks what it takes. The caller then grabs another way.
bool grabScreenIntoFrame(PixelRect rect, uint8_t* frame, int frameWidth, int frameHeight, int x, int y,
                         PixelOrder order);

} // namespace platform::coregraphics
