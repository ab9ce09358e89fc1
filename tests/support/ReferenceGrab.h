// The screen as a program we did not write sees it: ffmpeg's x11grab.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

// Grabs the rectangle of $DISPLAY (it must lie on the screen) without the mouse
// pointer into packed rows, top row first, in ffmpeg's `pixelFormat` ("bgra",
// "rgba", ...). Throws std::runtime_error with ffmpeg's output when it fails.
std::vector<uint8_t> ffmpegGrab(int x, int y, int width, int height, std::string const& pixelFormat = "bgra");

} // namespace zeltest
