// ZELCursorData: the cursor-image stream written beside a zel2 movie
// ("cursorImageData.dat"): one event per screen frame with its time, the
// cursor's identity, visibility and hot spot, and the cursor image whenever it
// differs from the last one stored.
//
// The stream, all integers little-endian, floats IEEE 754 single precision:
//
//   File header, 16 bytes
//     0   4  magic "ZCDS"
//     4   2  version, 1
//     6   2  header size, 16
//     8   8  zero
//   Records to the end of the file, each
//     0   4  kind: "STRT" a recording starts, "CURS" a cursor event,
//               "STOP" the recording ends
//     4   4  body size n in bytes
//     8   n  body (empty for STRT and STOP)
//   CURS body, 56 + d bytes
//     0   8  time value, signed: the event is at value / scale seconds from
//            the start of its recording
//     8   4  time scale (units per second)
//    12   8  cursor id, signed
//    20   4  visibility: 255 drawn over the frame, 0 not
//    24   4  hot spot x (float)
//    28   4  hot spot y (float)
//    32   4  image width in pixels
//    36   4  image height in rows
//    40   4  bytes per row
//    44   4  pixel format (a four-character code, or 32)
//    48   4  1: the image follows; 0: the image is the last one stored in
//            this recording (its width, height, bytes per row and format
//            are the same)
//    52   4  d, bytes of the image that follow (0 when none follows)
//    56   d  the height x bytes-per-row image bytes, rows in the order given,
//            as one zlib stream (RFC 1950)
//
// Every recording begins with STRT and its first event stores its image. A
// stream cut short by a crash ends inside a record; what comes before that
// record is whole. Images are at most kMaxImageBytes.
//
// A writer is used from one thread at a time (the handler actor's thread
// between the Recorder's start and stop).
#pragma once

#include <cstdint>
#include <string>

namespace ZELCursorData {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kEventFixedSize = 56;
constexpr uint64_t kMaxImageBytes = 16u << 20;

// time / timeScale seconds.
class TimeStamp {
public:
    TimeStamp(long long time, unsigned timeScale) : m_time(time), m_timeScale(timeScale) {}
    long long time() const { return m_time; }
    unsigned timeScale() const { return m_timeScale; }

private:
    long long m_time;
    unsigned m_timeScale;
};

class Writer {
public:
    // Writes what is still buffered and closes the stream (a recording not
    // stopped stays without its STOP record).
    virtual ~Writer() = default;
    // A recording starts.
    virtual void start() = 0;
    // The recording ends; what was written is made durable.
    virtual void stop() = 0;
    // Makes what was written so far durable (on the disk, not only in the cache).
    virtual void flush() = 0;
    // One event. `pixels` (height rows of `rowBytes` bytes) stay the caller's;
    // the writer copies what it keeps.
    virtual void writeCursorImage(TimeStamp const& time, long long cursorId, unsigned visibility, unsigned width,
                                  unsigned height, unsigned rowBytes, unsigned long pixelFormat, const void* pixels,
                                  float hotSpotX, float hotSpotY) = 0;

    // A write that failed: the stream ends there (reported once on standard
    // error); later calls change nothing.
    virtual bool failed() const = 0;
};

class CrossPlatformWriter {
public:
    // A new stream at `path`, replacing a file there (never following a
    // link; mode 0600); the caller owns the writer. Throws SetupException
    // (with errno) when the file cannot be created.
    static Writer* create(std::string const& path);
};

} // namespace ZELCursorData
