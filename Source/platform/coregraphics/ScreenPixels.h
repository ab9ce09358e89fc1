// Reading the screen's pixels straight into caller memory: the one grab under
// the display images and the simulated front-buffer reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::coregraphics {

enum class PixelOrder { BGRA, RGBA }; // bytes in memory, first byte first

struct PixelRect {
    int x, y, width, height;
};

// Copies the screen inside `rect` (global coordinates) into `dest`: the
// rectangle's top row at `dest`, each next row `rowStride` bytes further (a
// negative stride writes the rows bottom first). Pixels outside `clip` (when
// given) and outside every display are black; alpha is always 255. Answers false
// when the server refused the grab; the pixels it would have filled are then black.
// Thread-safe (grabs are serialised). Throws SetupException when no display opens,
// ZELException when the connection to it was lost (before or during the grab).
bool grabScreenPixels(PixelRect rect, uint8_t* dest, ptrdiff_t rowStride, PixelOrder order,
                      PixelRect const* clip = nullptr);

// A grab left in shared memory as the server wrote it: 32-bit little-endian words
// 0x??RRGGBB (bytes blue, green, red, then one undefined byte), rows `rowBytes`
// apart. The memory stays valid and unchanged until releaseSharedGrab(handle).
struct SharedGrab {
    const uint8_t* data;
    size_t rowBytes;
    size_t size;
    void* handle;
};

// Grabs `rect` without copying it out, when shared memory is usable, the
// rectangle lies on the screen, every pixel of it is on a display and the server
// has that layout; otherwise answers false (use grabScreenPixels). Thread-safe;
// a few grabs may be held at once. Throws as grabScreenPixels does.
bool grabScreenShared(PixelRect rect, SharedGrab* grab);
// Any thread may release.
void releaseSharedGrab(void* handle);

// Shared-memory grabs are used when the server offers them; tests switch them
// off to run the plain XGetImage path.
void setSharedMemoryGrabsEnabled(bool enabled);
bool sharedMemoryGrabsEnabled();
// True when the last grab went through shared memory.
bool lastGrabUsedSharedMemory();

// Runs pass(firstRow, rowCount) over bands of `rows` rows side by side on a
// few cores (the grabs' own workers) and returns when all are done; `pass`
// must not throw. A pass over a whole frame is bound by memory, not by one core.
void inBands(int rows, std::function<void(int, int)> const& pass);

} // namespace platform::coregraphics
