#include "output/karv/DeltaRLE.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Element codes after a zero count byte.
constexpr unsigned char kEndOfRow = 0;
constexpr unsigned char kEndOfStream = 1;
constexpr unsigned char kSkip = 2;
constexpr int kMaxCount = 255;
// A run of this many unchanged pixels ends a changed span; fewer go with it.
constexpr int kMinUnchangedRun = 4;

inline uint32_t loadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void storeLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// 32-bit pixels compared under a mask, stored in 3 or 4 bytes.
struct Pixel32 {
    explicit Pixel32(unsigned m)
        : mask(m), stored(DeltaRLE::storedBytes32(m)), first(m == 0xFFFFFF00u ? 1 : 0)
    {
    }
    static constexpr int size = 4;
    bool same(const unsigned char* a, const unsigned char* b) const
    {
        return ((loadLE32(a) ^ loadLE32(b)) & mask) == 0;
    }
    void put(unsigned char* out, const unsigned char* pixel) const { std::memcpy(out, pixel + first, size_t(stored)); }
    void get(unsigned char* pixel, const unsigned char* in) const
    {
        unsigned char bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes + first, in, size_t(stored));
        storeLE32(pixel, loadLE32(bytes) | ~mask);
    }
    uint32_t mask;
    int stored;
    int first; // memory byte of the first stored byte
};

// Pixels of N bytes compared and stored whole.
template <int N>
struct PixelExact {
    static constexpr int size = N;
    static constexpr int stored = N;
    bool same(const unsigned char* a, const unsigned char* b) const { return std::memcmp(a, b, N) == 0; }
    void put(unsigned char* out, const unsigned char* pixel) const { std::memcpy(out, pixel, N); }
    void get(unsigned char* pixel, const unsigned char* in) const { std::memcpy(pixel, in, N); }
};

template <class Px>
int runLength(Px const& px, const unsigned char* p, int count)
{
    int r = 1;
    while (r < count && px.same(p, p + size_t(r) * Px::size))
        ++r;
    return r;
}

template <class Px>
bool fourEqual(Px const& px, const unsigned char* p)
{
    return px.same(p, p + Px::size) && px.same(p + Px::size, p + 2 * Px::size) &&
           px.same(p + 2 * Px::size, p + 3 * Px::size);
}

template <class Px>
void encodeFragment(Px const& px, const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                    int* bytesWritten)
{
    const unsigned char* p = in;
    unsigned char* o = out;
    int remaining = count;
    while (remaining > 0) {
        const int limit = std::min(remaining, kMaxCount);
        const int r = runLength(px, p, limit);
        if (r >= 2) {
            *o++ = static_cast<unsigned char>(r);
            px.put(o, p);
            o += px.stored;
            p += size_t(r) * Px::size;
            remaining -= r;
            continue;
        }
        if (limit <= 2) {
            for (; remaining > 0; --remaining) {
                *o++ = 1;
                px.put(o, p);
                o += px.stored;
                p += Px::size;
            }
            break;
        }
        int length = 3;
        while (limit - length >= kMinUnchangedRun && !fourEqual(px, p + size_t(length) * Px::size))
            ++length;
        *o++ = 0;
        *o++ = static_cast<unsigned char>(length);
        for (int i = 0; i < length; ++i) {
            px.put(o, p);
            o += px.stored;
            p += Px::size;
        }
        remaining -= length;
    }
    *bytesRead = static_cast<int>(p - in);
    *bytesWritten = static_cast<int>(o - out);
}

// The changed-span scan: `same(i)` tells whether pixel i is unchanged.
template <class Same>
void scanChangedSpan(Same const& same, int count, int* diffLength, int* runLength)
{
    int equal = 0;
    for (int i = 0; i < count; ++i) {
        if (same(i)) {
            ++equal;
            continue;
        }
        if (equal >= kMinUnchangedRun) {
            *diffLength = i - equal;
            *runLength = equal;
            return;
        }
        equal = 0;
    }
    if (equal >= kMinUnchangedRun) {
        *diffLength = count - equal;
        *runLength = equal;
    } else {
        *diffLength = count;
        *runLength = 0;
    }
}

template <class Px>
unsigned char* keyCode(Px const& px, const unsigned char* current, int width, int x, int y, int w, int h,
                       unsigned char* o)
{
    for (int i = 0; i < h; ++i) {
        if (i > 0) {
            *o++ = 0;
            *o++ = kEndOfRow;
        }
        const unsigned char* row = current + (size_t(y + i) * size_t(width) + size_t(x)) * Px::size;
        int read = 0, written = 0;
        encodeFragment(px, row, w, o, &read, &written);
        o += written;
    }
    return o;
}

// `scan(prevPixel, curPixel, count, &diff, &run)` finds the next changed span.
template <class Px, class Scan>
unsigned char* deltaCode(Px const& px, Scan const& scan, const unsigned char* previous, const unsigned char* current,
                         int width, int x, int y, int w, int h, unsigned char* o)
{
    // The pending move from the decoder's cursor to the next pixel coded.
    long dx = 0;
    long dy = 0;
    for (int row = y; row < y + h; ++row) {
        const size_t rowStart = size_t(row) * size_t(width);
        int c = x;
        while (c < x + w) {
            const size_t at = (rowStart + size_t(c)) * Px::size;
            int span = 0, unchanged = 0;
            scan(previous + at, current + at, x + w - c, &span, &unchanged);
            if (span == 0) {
                dx += unchanged;
                c += unchanged;
                continue;
            }
            if (dx < 0) {
                *o++ = 0;
                *o++ = kEndOfRow;
                dx = c - x;
                dy -= 1;
            }
            while (dx > 0 || dy > 0) {
                const long sx = std::min<long>(dx, kMaxCount);
                const long sy = std::min<long>(dy, kMaxCount);
                *o++ = 0;
                *o++ = kSkip;
                *o++ = static_cast<unsigned char>(sx);
                *o++ = static_cast<unsigned char>(sy);
                dx -= sx;
                dy -= sy;
            }
            int read = 0, written = 0;
            encodeFragment(px, current + at, span, o, &read, &written);
            o += written;
            c += span;
        }
        dy += 1;
        dx -= w;
    }
    return o;
}

inline unsigned char* endStream(unsigned char* o)
{
    *o++ = 0;
    *o++ = kEndOfStream;
    return o;
}

template <class Px>
size_t compressWith(Px const& px, const unsigned char* previous, const unsigned char* current, int width, int x,
                    int y, int w, int h, unsigned char* out)
{
    unsigned char* o = out;
    if (w > 0 && h > 0) {
        if (previous == nullptr) {
            o = keyCode(px, current, width, x, y, w, h, o);
        } else {
            auto scan = [&px](const unsigned char* a, const unsigned char* b, int count, int* diff, int* run) {
                scanChangedSpan([&](int i) { return px.same(a + size_t(i) * Px::size, b + size_t(i) * Px::size); },
                                count, diff, run);
            };
            o = deltaCode(px, scan, previous, current, width, x, y, w, h, o);
        }
    }
    return size_t(endStream(o) - out);
}

// The cursor of the decoder: where the next pixel goes, checked against the image.
class DecodeCursor {
public:
    DecodeCursor(int width, int height, int x, int y)
        : m_width(width), m_height(height), m_x(x), m_position(long(y) * long(width) + long(x)), m_advance(0)
    {
    }
    // Where n pixels may be written from the cursor, or null when they would
    // leave the image or run past the row's end.
    long writable(long n) const
    {
        const long column = long(m_x) + m_advance;
        if (m_width <= 0 || m_height <= 0 || column < 0 || column + n > m_width || m_position < 0)
            return -1;
        const long rows = (m_position - column) / m_width;
        if (rows < 0 || rows >= m_height)
            return -1;
        return m_position;
    }
    void advance(long n)
    {
        m_position += n;
        m_advance += n;
    }
    void skip(long dx, long dy)
    {
        m_position += dy * m_width + dx;
        m_advance += dx;
    }
    void endRow()
    {
        m_position += m_width - m_advance;
        m_advance = 0;
    }
    // Far outside the image already: no later element can bring it back in
    // bounds without first being refused, so stop before the numbers grow.
    bool lost() const { return m_advance > 2L * m_width + 1024 || m_position > 4L * long(m_width) * m_height + 1024; }

private:
    long m_width;
    long m_height;
    long m_x;
    long m_position;
    long m_advance;
};

template <class Px>
long decompressWith(Px const& px, unsigned char* dst, const unsigned char* s, size_t length, int width, int height,
                    int x, int y)
{
    if (s == nullptr || dst == nullptr)
        return DeltaRLE::kCorruptStream;
    DecodeCursor cursor(width, height, x, y);
    size_t i = 0;
    const size_t stored = size_t(px.stored);
    while (i < length) {
        const unsigned count = s[i++];
        if (count > 0) {
            if (length - i < stored)
                return DeltaRLE::kCorruptStream;
            const long at = cursor.writable(long(count));
            if (at < 0)
                return DeltaRLE::kCorruptStream;
            unsigned char* p = dst + size_t(at) * Px::size;
            px.get(p, s + i);
            for (unsigned k = 1; k < count; ++k)
                std::memcpy(p + size_t(k) * Px::size, p, Px::size);
            cursor.advance(long(count));
            i += stored;
            continue;
        }
        if (i >= length)
            return DeltaRLE::kCorruptStream;
        const unsigned code = s[i++];
        switch (code) {
        case kEndOfRow:
            cursor.endRow();
            break;
        case kEndOfStream:
            return long(i);
        case kSkip:
            if (length - i < 2)
                return DeltaRLE::kCorruptStream;
            cursor.skip(long(s[i]), long(s[i + 1]));
            i += 2;
            break;
        default: {
            if ((length - i) / stored < code)
                return DeltaRLE::kCorruptStream;
            const long at = cursor.writable(long(code));
            if (at < 0)
                return DeltaRLE::kCorruptStream;
            unsigned char* p = dst + size_t(at) * Px::size;
            for (unsigned k = 0; k < code; ++k)
                px.get(p + size_t(k) * Px::size, s + i + k * stored);
            cursor.advance(long(code));
            i += size_t(code) * stored;
            break;
        }
        }
        if (cursor.lost())
            return DeltaRLE::kCorruptStream;
    }
    return DeltaRLE::kCorruptStream; // no end code
}

template <class Px>
int decodeFragment(Px const& px, const unsigned char* in, int length, unsigned char* dst, int dstPixels)
{
    if (length < 0 || (length > 0 && (in == nullptr || dst == nullptr)))
        return DeltaRLE::kCorruptStream;
    int i = 0;
    int written = 0;
    while (i < length) {
        const int count = in[i++];
        int pixels = count;
        if (count == 0) {
            if (i >= length)
                return DeltaRLE::kCorruptStream;
            pixels = in[i++];
            if (pixels < 3)
                return DeltaRLE::kCorruptStream; // a control code, not a run or literal
            if ((length - i) / Px::stored < pixels)
                return DeltaRLE::kCorruptStream;
        } else if (length - i < Px::stored) {
            return DeltaRLE::kCorruptStream;
        }
        if (dstPixels - written < pixels)
            return DeltaRLE::kCorruptStream;
        unsigned char* p = dst + size_t(written) * Px::size;
        if (count > 0) {
            for (int k = 0; k < pixels; ++k)
                px.get(p + size_t(k) * Px::size, in + i);
            i += Px::stored;
        } else {
            for (int k = 0; k < pixels; ++k)
                px.get(p + size_t(k) * Px::size, in + i + k * Px::stored);
            i += pixels * Px::stored;
        }
        written += pixels;
    }
    return i;
}

} // namespace

bool DeltaRLE::maskForPixelFormat(uint32_t pixelFormat, unsigned* mask)
{
    switch (pixelFormat) {
    case 32:
        *mask = 0xFFFFFF00u;
        return true;
    case 0x42475241: // 'BGRA'
        *mask = 0x00FFFFFFu;
        return true;
    default:
        return false;
    }
}

int DeltaRLE::storedBytes32(unsigned mask)
{
    return mask == 0xFFFFFFFFu ? 4 : 3;
}

size_t DeltaRLE::maxCompressedSize(int w, int h, int storedBytes)
{
    if (w <= 0 || h <= 0)
        return 2;
    const size_t width = size_t(w);
    const size_t rows = size_t(h);
    // Every coded pixel costs at most a count byte and its stored bytes (a run
    // of 1); each row at most one end of row. Spans in a row are at least 5
    // pixels apart (a pixel and 4 unchanged), and each takes one skip plus one
    // for every 255 pixels or rows it crosses.
    const size_t perRow = 2 + width * (1 + size_t(storedBytes));
    const size_t spansPerRow = (width + 4) / 5;
    const size_t skips = rows * (spansPerRow + width / 255 + 1) + rows / 255 + 1;
    return 2 + rows * perRow + 4 * skips;
}

size_t DeltaRLE::compress32(const void* previous, const void* current, int width, int /*height*/, int x, int y,
                            int w, int h, void* out, unsigned mask)
{
    return compressWith(Pixel32(mask), static_cast<const unsigned char*>(previous),
                        static_cast<const unsigned char*>(current), width, x, y, w, h,
                        static_cast<unsigned char*>(out));
}

size_t DeltaRLE::compress32to32(const void* previous, const void* current, int width, int height, int x, int y,
                                int w, int h, void* out)
{
    return compress32(previous, current, width, height, x, y, w, h, out, 0xFFFFFFFFu);
}

size_t DeltaRLE::compress8(const unsigned char* previous, const unsigned char* current, int width, int /*height*/,
                           int x, int y, int w, int h, int threshold, unsigned char* out)
{
    PixelExact<1> px;
    unsigned char* o = out;
    if (w > 0 && h > 0) {
        if (previous == nullptr) {
            o = keyCode(px, current, width, x, y, w, h, o);
        } else {
            auto scan = [threshold](const unsigned char* a, const unsigned char* b, int count, int* diff, int* run) {
                DeltaRLE::findDiffLengthAndRunLength8(a, b, count, threshold, diff, run);
            };
            o = deltaCode(px, scan, previous, current, width, x, y, w, h, o);
        }
    }
    return size_t(endStream(o) - out);
}

void DeltaRLE::encodeFragment32(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                int* bytesWritten, unsigned mask)
{
    encodeFragment(Pixel32(mask), in, count, out, bytesRead, bytesWritten);
}

void DeltaRLE::encodeFragment32to32(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                    int* bytesWritten)
{
    encodeFragment(Pixel32(0xFFFFFFFFu), in, count, out, bytesRead, bytesWritten);
}

void DeltaRLE::encodeFragment16(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                                int* bytesWritten)
{
    encodeFragment(PixelExact<2>(), in, count, out, bytesRead, bytesWritten);
}

void DeltaRLE::encodeFragment8(const unsigned char* in, int count, unsigned char* out, int* bytesRead,
                               int* bytesWritten)
{
    encodeFragment(PixelExact<1>(), in, count, out, bytesRead, bytesWritten);
}

long DeltaRLE::decompress32(void* dst, const void* stream, size_t streamLength, int width, int height, int x, int y,
                            int /*w*/, int /*h*/, unsigned mask)
{
    return decompressWith(Pixel32(mask), static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(stream),
                          streamLength, width, height, x, y);
}

long DeltaRLE::decompress32to32(void* dst, const void* stream, size_t streamLength, int width, int height, int x,
                                int y, int w, int h)
{
    return decompress32(dst, stream, streamLength, width, height, x, y, w, h, 0xFFFFFFFFu);
}

long DeltaRLE::decompress8(void* dst, const void* stream, size_t streamLength, int width, int height, int x, int y,
                           int /*w*/, int /*h*/)
{
    return decompressWith(PixelExact<1>(), static_cast<unsigned char*>(dst),
                          static_cast<const unsigned char*>(stream), streamLength, width, height, x, y);
}

unsigned char* DeltaRLE::decodeFragment32to32(const unsigned char* element, unsigned char* dst)
{
    const unsigned count = element[0];
    for (unsigned k = 0; k < count; ++k)
        std::memcpy(dst + size_t(k) * 4, element + 1, 4);
    return dst + size_t(count) * 4;
}

int DeltaRLE::decodeFragment16(const unsigned char* in, int length, unsigned char* dst, int dstPixels)
{
    return decodeFragment(PixelExact<2>(), in, length, dst, dstPixels);
}

int DeltaRLE::decodeFragment8(const unsigned char* in, int length, unsigned char* dst, int dstPixels)
{
    return decodeFragment(PixelExact<1>(), in, length, dst, dstPixels);
}

int DeltaRLE::getRunLength32(const unsigned char* p, int count, unsigned mask)
{
    return runLength(Pixel32(mask), p, count);
}

int DeltaRLE::getRunLength16(const unsigned char* p, int count)
{
    return runLength(PixelExact<2>(), p, count);
}

int DeltaRLE::getRunLength8(const unsigned char* p, int count)
{
    return runLength(PixelExact<1>(), p, count);
}

void DeltaRLE::findDiffLengthAndRunLength32(const void* a, const void* b, int count, int* diffLength, int* runLength,
                                            unsigned mask)
{
    const Pixel32 px(mask);
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    scanChangedSpan([&](int i) { return px.same(pa + size_t(i) * 4, pb + size_t(i) * 4); }, count, diffLength,
                    runLength);
}

void DeltaRLE::findDiffLengthAndRunLength8(const unsigned char* a, const unsigned char* b, int count, int threshold,
                                           int* diffLength, int* runLength)
{
    scanChangedSpan([&](int i) { return std::abs(int(a[i]) - int(b[i])) <= threshold; }, count, diffLength,
                    runLength);
}
