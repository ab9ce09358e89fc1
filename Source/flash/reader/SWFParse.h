// Walking and rewriting uncompressed SWF movies (signature FWS). Every routine
// opens its files, walks them once and closes them before it returns; nothing
// is shared between calls. Reads that fall short, tags that run past the end
// of the file and failed writes all end a routine with its failure result.
#pragma once

#include "flash/reader/SWFRecords.h"
#include "flash/windows/CRect.h"
#include "flash/windows/CString.h"

namespace SWFParse {

// A frame callback: (output cursor, frame number from 1, context). It runs
// before each ShowFrame is copied, so what it writes lands in that frame.
typedef void (*SWFFrameProc)(ISWFIterator& out, int frame, void* context);
// A header callback: (header read from the input, context); it may change the header.
typedef void (*SWFHeaderProc)(SWFHeader& header, void* context);

// Reads tags from the cursor up to and including an End tag.
void LoopThroughTags(ISWFIterator& in, SWFTagProc tagProc, SWFActionProc actionProc, unsigned long long user);

// 1 when the whole movie at `path` was walked up to its End tag; 0 when it
// does not open, is not FWS or cannot be read. With a write mode it is opened
// read-write and partial bit bytes are written out.
int ParseSWF(CString const& path, int writeMode, SWFTagProc tagProc, SWFActionProc actionProc,
             unsigned long long user);

// The stage in whole pixels; (0, 0) when the movie does not open, is not FWS
// or cannot be read.
CSize GetSWFDimensions(CString const& path, int unused);

// Copies the movie `in` into a new file `out` (emptied first), every tag with
// the long tag header; the header goes through `headerProc` (may be null) and
// `frameProc` runs before each ShowFrame. 1 on success; 0 when a file does not
// open, `in` is not FWS, ends early, has a tag past its end, or a write to
// `out` fails. On failure `out` holds what was written so far.
int InjectSWFCode(CString const& in, CString const& out, SWFFrameProc frameProc, void* context,
                  SWFHeaderProc headerProc);

} // namespace SWFParse
