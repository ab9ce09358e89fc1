#include "platform/quicktime/PngStripes.h"

#include <tmmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/quicktime/WorkerPool.h"

namespace platform::quicktime {

namespace {

constexpr size_t kWindow = 32768;   // deflate's window: what a stripe may refer back to
constexpr int kRowsPerStripeMin = 32; // fewer rows gain less than a stripe costs

// One row's pixels as R, G, B bytes: the plain loop, and four pixels to a
// shuffle where the processor has it (the stores run 4 bytes past the 12 they
// fill, so the last pixels of the row go the plain way).
int rgbRow_C(const uint8_t* in, RgbSource const& source, int from, int width, uint8_t* out)
{
    in += size_t(from) * size_t(source.bytesPerPixel);
    for (int x = from; x < width; ++x, in += source.bytesPerPixel) {
        *out++ = in[source.red];
        *out++ = in[source.green];
        *out++ = in[source.blue];
    }
    return width;
}

__attribute__((target("ssse3"))) int rgbRow_SSSE3(const uint8_t* in, RgbSource const& source, int width,
                                                  uint8_t* out)
{
    alignas(16) int8_t control[16];
    for (int p = 0; p < 4; ++p) {
        control[3 * p] = int8_t(4 * p + source.red);
        control[3 * p + 1] = int8_t(4 * p + source.green);
        control[3 * p + 2] = int8_t(4 * p + source.blue);
    }
    for (int k = 12; k < 16; ++k)
        control[k] = -128;
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(control));
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 3), _mm_shuffle_epi8(v, shuffle));
    }
    return x;
}

void rawRows(RgbSource const& source, int width, int firstRow, int rows, uint8_t* out)
{
    const size_t rowLength = 1 + size_t(width) * 3;
    for (int r = 0; r < rows; ++r, out += rowLength) {
        out[0] = 0; // filter type None
        rgbRows(source, width, firstRow + r, 1, out + 1, rowLength);
    }
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    put32(out, uint32_t(size));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

void rgbRows(RgbSource const& source, int width, int firstRow, int rows, uint8_t* out, size_t outStride)
{
    static const bool hasSSSE3 = __builtin_cpu_supports("ssse3");
    for (int r = 0; r < rows; ++r, out += outStride) {
        const uint8_t* in = source.base + size_t(firstRow + r) * source.rowBytes;
        int done = hasSSSE3 && source.bytesPerPixel == 4 ? rgbRow_SSSE3(in, source, width, out) : 0;
        rgbRow_C(in, source, done, width, out + size_t(done) * 3);
    }
}

bool PngStripes::encode(RgbSource const& source, int width, int height, std::vector<uint8_t>* out)
{
    if (width <= 0 || height <= 0 || !out)
        return false;
    const size_t rowLength = 1 + size_t(width) * 3;
    WorkerPool& pool = WorkerPool::shared();
    const int count = std::max(1, std::min(int(pool.width()), height / kRowsPerStripeMin));
    const int rowsPerStripe = (height + count - 1) / count;
    m_stripes.resize(size_t(count));

    pool.run(size_t(count), [&](size_t index) {
        Stripe& stripe = m_stripes[index];
        stripe.ok = false;
        const int first = int(index) * rowsPerStripe;
        const int rows = std::max(0, std::min(rowsPerStripe, height - first));
        const bool last = int(index) == count - 1;
        stripe.raw.resize(size_t(rows) * rowLength);
        rawRows(source, width, first, rows, stripe.raw.data());
        stripe.adler = uint32_t(adler32(1, stripe.raw.data(), uInt(stripe.raw.size())));
        // The rows just before the stripe, so it compresses as if it followed them.
        const int before = std::min(first, int((kWindow + rowLength - 1) / rowLength));
        stripe.dictionary.resize(size_t(before) * rowLength);
        rawRows(source, width, first - before, before, stripe.dictionary.data());

        z_stream z{};
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        if (before > 0) {
            size_t take = std::min(kWindow, stripe.dictionary.size());
            deflateSetDictionary(&z, stripe.dictionary.data() + stripe.dictionary.size() - take, uInt(take));
        }
        stripe.deflated.resize(deflateBound(&z, uLong(stripe.raw.size())) + 16);
        z.next_in = stripe.raw.data();
        z.avail_in = uInt(stripe.raw.size());
        z.next_out = stripe.deflated.data();
        z.avail_out = uInt(stripe.deflated.size());
        // A stripe ends on a byte boundary (an empty stored block) so the next
        // one's blocks follow it; the last one ends the stream.
        int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        bool done = last ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0 && z.avail_out > 0);
        stripe.deflated.resize(stripe.deflated.size() - z.avail_out);
        deflateEnd(&z);
        stripe.ok = done;
    });

    size_t deflatedSize = 0;
    uint32_t adler = 1;
    for (int i = 0; i < count; ++i) {
        Stripe const& stripe = m_stripes[size_t(i)];
        if (!stripe.ok)
            return false;
        deflatedSize += stripe.deflated.size();
        adler = uint32_t(adler32_combine(adler, stripe.adler, z_off_t(stripe.raw.size())));
    }

    out->clear();
    out->reserve(deflatedSize + 128);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out->insert(out->end(), kSignature, kSignature + 8);
    uint8_t header[13] = {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                          uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height),
                          8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, adaptive filtering, no interlace
    chunk(*out, "IHDR", header, sizeof header);

    // One IDAT chunk: the zlib header, the stripes, the Adler-32 of all rows.
    put32(*out, uint32_t(2 + deflatedSize + 4));
    const size_t typeAt = out->size();
    const uint8_t idat[6] = {'I', 'D', 'A', 'T', 0x78, 0x9c};
    out->insert(out->end(), idat, idat + 6);
    for (int i = 0; i < count; ++i) {
        auto const& d = m_stripes[size_t(i)].deflated;
        out->insert(out->end(), d.begin(), d.end());
    }
    put32(*out, adler);
    put32(*out, uint32_t(crc32(0, out->data() + typeAt, uInt(out->size() - typeAt))));
    chunk(*out, "IEND", nullptr, 0);
    return true;
}

} // namespace platform::quicktime
