// Reads a cursor-image stream (format in ZELCursorData.h) back into its
// recordings and events, checking every size and offset against the bytes
// given. For tests and tools; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZELCursorData {

struct CursorEvent {
    int64_t time = 0;
    uint32_t timeScale = 0;
    int64_t cursorId = 0;
    uint32_t visibility = 0;
    float hotSpotX = 0;
    float hotSpotY = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    uint32_t pixelFormat = 0;
    bool imageStored = false;    // the image bytes were in this event's record
    std::vector<uint8_t> pixels; // the event's image, stored here or earlier
};

struct CursorRecording {
    std::vector<CursorEvent> events;
    bool stopped = false; // ended with its STOP record
};

struct CursorStream {
    uint32_t version = 0;
    std::vector<CursorRecording> recordings;
};

enum class ReadResult {
    ok,
    notACursorStream,   // no header, or another magic
    unsupportedVersion, // a later version of the format
    truncated,          // ends inside a record: what came before it is in the stream
    corrupt,            // a size or value that contradicts the format; the stream holds what came before
};

ReadResult readCursorStream(const uint8_t* data, size_t size, CursorStream* out);

} // namespace ZELCursorData
