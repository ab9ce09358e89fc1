// The recording-region file "/recordingregion.dat": 8 zero bytes, then the
// area's x, y, width and height as little-endian 32-bit floats (24 bytes).
// Written once by the builder, on the set-up thread.
#pragma once

#include <string>

namespace ZELCapture {

// Writes the file at `path` (created or truncated; a link or a file that is
// not regular is refused, a new file is its owner's alone). Throws
// SetupException when it cannot be written.
void writeRecordingRegionFile(std::string const& path, double x, double y, unsigned width, unsigned height);

} // namespace ZELCapture
