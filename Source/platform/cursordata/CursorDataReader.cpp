#include "platform/cursordata/CursorDataReader.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "platform/cursordata/ZELCursorData.h"

namespace ZELCursorData {
namespace {

uint64_t get(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

float getFloat(const uint8_t* p)
{
    uint32_t bits = uint32_t(get(p, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool kindIs(const uint8_t* p, const char (&kind)[5]) { return std::memcmp(p, kind, 4) == 0; }

// The image of exactly `expected` bytes in the zlib stream of `size` bytes.
bool inflateExactly(const uint8_t* in, size_t size, uint64_t expected, std::vector<uint8_t>* out)
{
    out->assign(size_t(expected), 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(size);
    uint8_t spare = 0;
    z.next_out = expected ? out->data() : &spare;
    z.avail_out = expected ? uInt(expected) : 0;
    int result = inflate(&z, Z_FINISH);
    // Exactly: the stream ends where the image does, with nothing after it.
    bool whole = result == Z_STREAM_END && z.total_out == expected && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

} // namespace

ReadResult readCursorStream(const uint8_t* data, size_t size, CursorStream* out)
{
    *out = CursorStream{};
    if (size < kHeaderSize || !kindIs(data, "ZCDS"))
        return ReadResult::notACursorStream;
    out->version = uint32_t(get(data + 4, 2));
    const uint32_t headerSize = uint32_t(get(data + 6, 2));
    if (out->version != kVersion)
        return ReadResult::unsupportedVersion;
    if (headerSize < kHeaderSize || headerSize > size)
        return ReadResult::corrupt;

    CursorRecording* recording = nullptr;
    size_t lastStored = SIZE_MAX; // index in the recording's events
    size_t at = headerSize;
    while (at < size) {
        if (size - at < 8)
            return ReadResult::truncated;
        const uint8_t* head = data + at;
        const uint64_t bodySize = get(head + 4, 4);
        if (bodySize > size - at - 8)
            return ReadResult::truncated;
        const uint8_t* body = head + 8;
        at += 8 + size_t(bodySize);

        if (kindIs(head, "STRT") || kindIs(head, "STOP")) {
            if (bodySize != 0)
                return ReadResult::corrupt;
            if (kindIs(head, "STOP")) {
                if (!recording || recording->stopped)
                    return ReadResult::corrupt;
                recording->stopped = true;
                continue;
            }
            out->recordings.emplace_back();
            recording = &out->recordings.back();
            lastStored = SIZE_MAX;
            continue;
        }
        if (!kindIs(head, "CURS"))
            return ReadResult::corrupt;
        if (!recording || recording->stopped || bodySize < kEventFixedSize)
            return ReadResult::corrupt;

        CursorEvent e;
        e.time = int64_t(get(body, 8));
        e.timeScale = uint32_t(get(body + 8, 4));
        e.cursorId = int64_t(get(body + 12, 8));
        e.visibility = uint32_t(get(body + 20, 4));
        e.hotSpotX = getFloat(body + 24);
        e.hotSpotY = getFloat(body + 28);
        e.width = uint32_t(get(body + 32, 4));
        e.height = uint32_t(get(body + 36, 4));
        e.rowBytes = uint32_t(get(body + 40, 4));
        e.pixelFormat = uint32_t(get(body + 44, 4));
        const uint32_t stored = uint32_t(get(body + 48, 4));
        const uint64_t deflated = get(body + 52, 4);
        const uint64_t imageBytes = uint64_t(e.height) * e.rowBytes;
        if (stored > 1 || deflated != bodySize - kEventFixedSize || imageBytes > kMaxImageBytes)
            return ReadResult::corrupt;
        if (stored) {
            if (!inflateExactly(body + kEventFixedSize, size_t(deflated), imageBytes, &e.pixels))
                return ReadResult::corrupt;
            e.imageStored = true;
        } else {
            if (deflated != 0 || lastStored == SIZE_MAX)
                return ReadResult::corrupt;
            CursorEvent const& last = recording->events[lastStored];
            if (last.width != e.width || last.height != e.height || last.rowBytes != e.rowBytes ||
                last.pixelFormat != e.pixelFormat)
                return ReadResult::corrupt;
            e.pixels = last.pixels;
        }
        if (e.imageStored)
            lastStored = recording->events.size();
        recording->events.push_back(std::move(e));
    }
    return ReadResult::ok;
}

} // namespace ZELCursorData
