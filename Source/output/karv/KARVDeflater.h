// The zlib stream of one KARV rectangle: level 1 (the fastest), a 15-bit
// window with the zlib wrapper, memory level 8, the default strategy. One
// deflater codes any number of rectangles, each into a complete stream of its
// own; it serves one thread at a time.
#pragma once

#include <cstddef>
#include <memory>

struct z_stream_s;

namespace ZELCapture {

class KARVDeflater {
public:
    // Throws ZELException when zlib cannot set the stream up (after printing
    // "deflate error = <code>").
    explicit KARVDeflater(int level = 1);
    ~KARVDeflater();
    KARVDeflater(KARVDeflater const&) = delete;
    KARVDeflater& operator=(KARVDeflater const&) = delete;

    // zlib's worst case for `length` input bytes with these settings.
    size_t bound(size_t length);
    // Deflates `length` bytes at `in` as one complete stream into `out`,
    // which holds `capacity` >= bound(length) bytes; answers the stream's
    // length. Throws ZELException (after printing "deflate error = <code>")
    // when zlib fails or the room is short, so it never waits for room.
    size_t deflate(const void* in, size_t length, void* out, size_t capacity);

private:
    std::unique_ptr<z_stream_s> m_stream;
};

} // namespace ZELCapture
