#include "codec/BlockTypeMap.h"

#include "codec/DirtyRects.h"
#include "codec/InterlacedRowInfo.h"
#include "codec/PlaneCoder.h"
#include "codec/CodecAssert.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int kMaxRun = 63;

void storeLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t loadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int writeRuns(const unsigned char* map, int count, unsigned char* out)
{
    int n = 0;
    for (int i = 0; i < count;) {
        const unsigned char type = map[i];
        int run = 1;
        while (run < kMaxRun && i + run < count && map[i + run] == type)
            ++run;
        out[n++] = static_cast<unsigned char>((type << 6) | run);
        i += run;
    }
    return n;
}

// Expands runs into map; the entries filled, or -1 when a run would pass capacity.
int expandRuns(const unsigned char* runs, uint32_t runBytes, unsigned char* map, int capacity)
{
    int filled = 0;
    for (uint32_t i = 0; i < runBytes; ++i) {
        const int length = runs[i] & 63;
        if (length > capacity - filled)
            return -1;
        std::memset(map + filled, runs[i] >> 6, static_cast<size_t>(length));
        filled += length;
    }
    return filled;
}

// Column of a pixel x, clamped to the row.
int blockColumn(long long x, int count)
{
    long long column = x / 16;
    if (column <= 0)
        return 0;
    return static_cast<int>(std::min<long long>(column, count - 1));
}

} // namespace

int compressBlockHeader(unsigned char* output, const unsigned char* map, int count)
{
    int n = count < 1 ? 0 : writeRuns(map, count, output + 4);
    storeLE32(output, static_cast<uint32_t>(n));
    return 4 + n;
}

int decompressBlockHeader(const unsigned char* input, unsigned char* map, int count)
{
    const uint32_t n = loadLE32(input);
    if (n > static_cast<uint32_t>(INT_MAX - 4) || expandRuns(input + 4, n, map, std::max(count, 0)) < 0)
        return -1;
    return 4 + static_cast<int>(n);
}

int decompressBlockHeaderSafe(const unsigned char* input, int maxRuns, unsigned char* map, int count)
{
    const uint32_t n = loadLE32(input);
    if (n > static_cast<uint32_t>(maxRuns) || n > static_cast<uint32_t>(INT_MAX - 4))
        return -1;
    if (expandRuns(input + 4, n, map, std::max(count, 0)) != count)
        return -1;
    return 4 + static_cast<int>(n);
}

int RLECompressor::compress(const unsigned char* input, int inputBytes, unsigned char* output, int)
{
    int written = 0;
    for (int i = 0; i < inputBytes;) {
        const unsigned char b = input[i];
        int following = 0;
        while (following < 256 && i + 1 + following < inputBytes && input[i + 1 + following] == b)
            ++following;
        output[written++] = b;
        if (following > 0) {
            output[written++] = b;
            output[written++] = static_cast<unsigned char>(following - 1);
        }
        i += 1 + following;
    }
    return written;
}

int RLECompressor::decompress(const unsigned char* input, int inputBytes, unsigned char* output,
                              int outputCapacity)
{
    int written = 0;
    for (int i = 0; i < inputBytes;) {
        const unsigned char b = input[i++];
        if (written >= outputCapacity)
            return -1;
        output[written++] = b;
        if (i < inputBytes && input[i] == b) {
            if (i + 1 >= inputBytes) // a pair without its count: the input ends here
                break;
            const int copies = input[i + 1] + 1;
            i += 2;
            if (copies > outputCapacity - written)
                return -1;
            std::memset(output + written, b, static_cast<size_t>(copies));
            written += copies;
        }
    }
    return written;
}

int BlockHeaderCompressor::compress(const unsigned char* map, int count, unsigned char* output, int)
{
    return count < 1 ? 0 : writeRuns(map, count, output);
}

int BlockHeaderCompressor::decompress(const unsigned char* runs, int runBytes, unsigned char* map,
                                      int mapCapacity)
{
    if (runBytes < 0)
        return -1;
    return expandRuns(runs, static_cast<uint32_t>(runBytes), map, std::max(mapCapacity, 0));
}

int BlockHeaderCompressor::decompressSafe(const unsigned char* runs, int runBytes, unsigned char* map,
                                          int count)
{
    if (runBytes < 0 || count < 0)
        return -1;
    return expandRuns(runs, static_cast<uint32_t>(runBytes), map, count) == count ? count : -1;
}

int rleCompressBuffer(unsigned char* output, const unsigned char* input, int inputBytes)
{
    RLECompressor rle;
    int n = rle.compress(input, inputBytes, output + 4, INT_MAX);
    storeLE32(output, static_cast<uint32_t>(n));
    return 4 + n;
}

int rleDecompressBuffer(const unsigned char* input, unsigned char* output, int outputBytes)
{
    const uint32_t n = loadLE32(input);
    if (n > static_cast<uint32_t>(INT_MAX - 4))
        return -1;
    RLECompressor rle;
    if (rle.decompress(input + 4, static_cast<int>(n), output, outputBytes) < 0)
        return -1;
    return 4 + static_cast<int>(n);
}

int rleCompressBlockDataHeader(unsigned char* output, const BlockDataHeader& header)
{
    return rleCompressBuffer(output, header.data, header.width * header.height);
}

int rleDecompressBlockDataHeader(const unsigned char* input, BlockDataHeader& header)
{
    return rleDecompressBuffer(input, header.data, header.width * header.height);
}

void DirtyRects::initBlockType16x8(int blockRow, unsigned char* flags, int count) const
{
    if (count < 1)
        return;
    if (!useRects) {
        std::memset(flags, 1, static_cast<size_t>(count));
        return;
    }
    std::memset(flags, 0, static_cast<size_t>(count));
    const long long top = 8LL * blockRow, bottom = top + 8;
    for (DirtyRect const& r : rects) {
        if (r.y >= bottom || static_cast<long long>(r.y) + r.height <= top)
            continue;
        const int first = blockColumn(r.x, count);
        const int last = blockColumn(static_cast<long long>(r.x) + r.width - 1, count);
        for (int c = first; c <= last; ++c)
            flags[c] = 1;
    }
}

InterlacedRowInfo::InterlacedRowInfo(int blockRows, int blocksPerRow, int worker, int workers)
    : m_rows(blockRows > worker ? (blockRows - worker + workers - 1) / workers : 0),
      m_capacity(static_cast<int>(ZELCapture::codec::rowBufferBytes(blocksPerRow))),
      m_blocksPerRow(blocksPerRow),
      m_worker(worker),
      m_workers(workers),
      m_data(new unsigned char[dataBytes()]()),
      m_sizes(new int[static_cast<size_t>(m_rows)]()),
      m_offsets(new int[static_cast<size_t>(m_rows)]()),
      m_blockTypes(new unsigned char[static_cast<size_t>(m_rows) * blocksPerRow]()),
      m_pending(new unsigned char[static_cast<size_t>(m_rows) * blocksPerRow])
{
    setPending(1);
}

void InterlacedRowInfo::setPending(unsigned char value)
{
    std::memset(m_pending.get(), value, static_cast<size_t>(m_rows) * m_blocksPerRow);
}

void InterlacedRowInfo::Copy(unsigned char* rowData, int offset, int size, int slot)
{
    CODEC_ASSERT(slot >= 0 && slot < m_rows && fits(offset, size));
    m_offsets[slot] = offset;
    m_sizes[slot] = size;
    if (size > 0)
        std::memcpy(m_data.get() + offset, rowData, static_cast<size_t>(size));
}

int InterlacedRowInfo::CopyRowTo(unsigned char* output, int slot)
{
    CODEC_ASSERT(slot >= 0 && slot < m_rows);
    const int size = m_sizes[slot];
    if (size > 0)
        std::memcpy(output, m_data.get() + m_offsets[slot], static_cast<size_t>(size));
    return size;
}
