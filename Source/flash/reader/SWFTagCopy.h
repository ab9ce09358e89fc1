// Copying one tag from a movie being walked to another cursor. Used on the
// walking thread.
#pragma once

#include "flash/reader/SWFIterator.h"

namespace SWFParse {

// Writes the long tag header (code x 64 + 63, then the 32-bit length) and the
// tag's `length` body bytes, read at `in`'s cursor without moving it. A short
// read throws CFileException.
void CopyTagWithLongHeader(ISWFIterator& in, ISWFIterator& out, int code, int length);

} // namespace SWFParse
