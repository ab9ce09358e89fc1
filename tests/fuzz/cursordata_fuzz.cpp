// The cursor-image stream reader on arbitrary bytes, as a tool reading a
// damaged "cursorImageData.dat" would: it answers, never reads past the end.
#include <cstddef>
#include <cstdint>

#include "platform/cursordata/CursorDataReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZELCursorData::CursorStream stream;
    ZELCursorData::readCursorStream(data, size, &stream);
    size_t pixels = 0;
    for (auto const& recording : stream.recordings)
        for (auto const& event : recording.events)
            pixels += event.pixels.size();
    return pixels == size_t(-1) ? 1 : 0;
}
