#include "support/ReferenceGrab.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace zeltest {

std::vector<uint8_t> ffmpegGrab(int x, int y, int width, int height, std::string const& pixelFormat)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        throw std::runtime_error("no DISPLAY to grab");
    TempDir dir;
    std::string out = dir.file("grab.raw");
    CommandResult result = run({"ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0",
                                "-video_size", std::to_string(width) + "x" + std::to_string(height), "-i",
                                std::string(display) + "+" + std::to_string(x) + "," + std::to_string(y),
                                "-frames:v", "1", "-pix_fmt", pixelFormat, "-f", "rawvideo", "-y", out});
    if (result.exitCode != 0)
        throw std::runtime_error("ffmpeg x11grab failed: " + result.output);
    std::string bytes = readFile(out);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace zeltest
