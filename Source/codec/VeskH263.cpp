#include "codec/VeskH263.h"

#include "codec/BlockTypeMap.h"
#include "codec/ErrorMessageBitmaps.h"
#include "codec/PixelFormatTable.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using ZELCapture::codec::kMaxQuantiser;
using ZELCapture::codec::kMinQuantiser;

namespace {

bool validLevel(int q) { return q >= kMinQuantiser && q <= kMaxQuantiser; }

void storeLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t loadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <typename Job>
struct WorkerStart {
    Job const* job;
    int k;
    bool done;
    // No exception leaves a worker: a share that throws is a failed share.
    void runShare()
    {
        try {
            (*job)(k);
            done = true;
        } catch (...) {
            done = false;
        }
    }
    static void* run(void* arg)
    {
        static_cast<WorkerStart*>(arg)->runShare();
        return nullptr;
    }
};

// Stage-4 timing of the frame assembly.
class AssemblyTiming {
public:
    explicit AssemblyTiming(ITimingBreakdown* hook) : m_hook(hook)
    {
        if (m_hook)
            m_hook->begin(4, -1);
    }
    ~AssemblyTiming()
    {
        if (m_hook)
            m_hook->end(4, -1);
    }

private:
    ITimingBreakdown* m_hook;
};

} // namespace

template <typename Job>
bool VeskH263::runWorkers(Job const& job)
{
    WorkerStart<Job> starts[kWorkers];
    pthread_t threads[kWorkers];
    bool started[kWorkers];
    for (int k = 0; k < kWorkers; ++k) {
        starts[k] = {&job, k, false};
        started[k] = pthread_create(&threads[k], nullptr, &WorkerStart<Job>::run, &starts[k]) == 0;
        if (!started[k])
            starts[k].runShare(); // no thread to be had: this share runs here
    }
    bool all = true;
    for (int k = 0; k < kWorkers; ++k) {
        if (started[k])
            pthread_join(threads[k], nullptr);
        all = all && starts[k].done;
    }
    return all;
}

VeskH263::VeskH263(int qHi, int qLo, bool lookAhead)
    : m_rowInfo(std::make_unique<RowInfoSet>()),
      m_qHi(qHi),
      m_qLo(qLo),
      m_forceKey(false),
      m_width(0),
      m_height(0),
      m_rowBytes(0),
      m_format(static_cast<_PixelFormat>(0)),
      m_lookAhead(lookAhead),
      m_blocksPerRow(0),
      m_blockRowCount(0)
{
}

VeskH263::~VeskH263() = default;

int VeskH263::init(int width, int height, int rowBytes, _PixelFormat format)
{
    Clear();
    m_forceKey = false;
    m_width = width;
    m_height = height;
    m_rowBytes = rowBytes;
    m_format = format;
    for (auto& store : m_rowInfo->stores)
        store.reset();
    if (width < 1 || height < 1)
        return 0; // no geometry to code: frames answer as for an unsupported format
    m_blocksPerRow = (width + 15) / 16;
    m_blockRowCount = (height + 7) / 8;
    const size_t cells = static_cast<size_t>(m_blocksPerRow) * m_blockRowCount;
    m_blockTypes.reset(new unsigned char[3 * cells]());
    m_rowInfo->blockRows = m_blockRowCount;
    for (int k = 0; k < kWorkers; ++k) {
        m_rowInfo->stores[k] = std::make_unique<InterlacedRowInfo>(m_blockRowCount, m_blocksPerRow, k, kWorkers);
        m_rowInfo->rowCapacity = m_rowInfo->stores[k]->m_capacity;
    }
    for (int k = 0; k < kWorkers; ++k) {
        InterlacedRowInfo* store = m_rowInfo->stores[k].get();
        m_decompressors[k] = std::make_unique<VeskDecompressorSession>(width, height, rowBytes, format, store,
                                                                        timingBreakdownDecodeForThread(k));
        m_compressors[k] = std::make_unique<VeskCompressorSession>(width, height, rowBytes, format, store,
                                                                    timingBreakdownEncodeForThread(k), m_lookAhead);
        if (m_qHi >= 1 && m_qLo >= 1)
            m_compressors[k]->setQuantizationLevels(m_qHi, m_qLo);
    }
    return 0;
}

std::string VeskH263::name() const
{
    char text[64];
    std::snprintf(text, sizeof text, "VeskH261(Q=%d,%d)", m_qHi, m_qLo);
    return text;
}

unsigned long VeskH263::compressFrame(const unsigned char* a, unsigned long aLen, const unsigned char* b,
                                      unsigned char* dst, unsigned long dstLen)
{
    return compressFrame(DirtyRects{}, a, aLen, b, dst, dstLen);
}

unsigned long VeskH263::compressFrame(DirtyRects const& rects, const unsigned char* a, unsigned long,
                                      const unsigned char* b, unsigned char* dst, unsigned long dstLen)
{
    // A destination short of the bound is refused before anything is coded,
    // so the frame counters and pending marks stay as they were.
    if (!m_compressors[0] || !canCompress(m_format) || !validLevel(m_qHi) || !validLevel(m_qLo) ||
        dstLen < requiredEncodeBufferSize(m_width, m_height))
        return 0;
    const unsigned char header[3] = {0, static_cast<unsigned char>(m_qHi), static_cast<unsigned char>(m_qLo)};
    if (m_lookAhead && !b) {
        std::memcpy(dst, header, 3);
        return 1;
    }
    if (!m_lookAhead && !a)
        return 0;
    const bool key = m_forceKey || m_compressors[0]->frameCounter() == 0;
    m_forceKey = false;
    const unsigned char* reference = (key && !m_lookAhead) ? nullptr : b;

    auto encodeShare = [&](int k) { m_compressors[k]->encodeFrame(a, reference, rects); };
    if (!m_lookAhead && reference && rects.useRects && rects.rects.empty()) {
        for (int k = 0; k < kWorkers; ++k) // nothing can be coded: not worth four threads
            encodeShare(k);
    } else if (!runWorkers(encodeShare)) {
        return 0;
    }

    AssemblyTiming timing(m_encodeTiming);
    const int bpr = m_blocksPerRow, rows = m_blockRowCount, cells = bpr * rows;
    for (int r = 0; r < rows; ++r)
        std::memcpy(m_blockTypes.get() + static_cast<size_t>(r) * bpr,
                    m_rowInfo->stores[r % kWorkers]->m_blockTypes.get() + static_cast<size_t>(r / kWorkers) * bpr,
                    static_cast<size_t>(bpr));
    // The map's runs go after the header: coded into scratch first, so that a
    // frame that would not fit writes nothing past dstLen.
    std::vector<unsigned char> map(4 + static_cast<size_t>(cells));
    const int mapBytes = compressBlockHeader(map.data(), m_blockTypes.get(), cells);
    unsigned long long total = 4 + static_cast<unsigned long long>(mapBytes);
    unsigned long long coded = 0;
    for (int r = 0; r < rows; ++r) {
        const int size = m_rowInfo->stores[r % kWorkers]->m_sizes[r / kWorkers];
        total += size > 0 ? 4 + static_cast<unsigned long long>(size) : 1;
        coded += static_cast<unsigned long long>(size);
    }
    if (coded == 0) {
        std::memcpy(dst, header, 3);
        return 1;
    }
    if (total > dstLen)
        return 0; // beyond the bound: a fault of the bound, caught before a byte is written
    std::memcpy(dst, header, 3);
    dst[3] = key ? 1 : 0;
    std::memcpy(dst + 4, map.data(), static_cast<size_t>(mapBytes));
    unsigned char* out = dst + 4 + mapBytes;
    for (int r = 0; r < rows; ++r) {
        InterlacedRowInfo& store = *m_rowInfo->stores[r % kWorkers];
        const int size = store.m_sizes[r / kWorkers];
        if (size > 0) {
            storeLE32(out, 2u * static_cast<uint32_t>(size));
            out += 4 + store.CopyRowTo(out + 4, r / kWorkers);
        } else {
            *out++ = 0x01;
        }
    }
    dst[0] = 1;
    return static_cast<unsigned long>(out - dst);
}

int VeskH263::decompressFrame(unsigned char* src, unsigned long srcLen, unsigned char* dst, unsigned long dstLen)
{
    const int result = tryDecompressFrame(src, srcLen, dst, dstLen);
    if (result != 0)
        drawErrorMessage(dst, result);
    return result;
}

int VeskH263::tryDecompressFrame(unsigned char* src, unsigned long srcLen, unsigned char* dst, unsigned long)
{
    if (!m_decompressors[0] || !canDecompress(m_format) || srcLen <= 1)
        return 0;
    const int version = src[0];
    if (version == 0 || version > 8)
        return 1;
    if (version != 1)
        return 2;
    if (srcLen < 8)
        return 1;
    const int qHi = src[1], qLo = src[2];
    if (!validLevel(qHi) || !validLevel(qLo))
        return 1;
    const int bpr = m_blocksPerRow, rows = m_blockRowCount, cells = bpr * rows;
    if (loadLE32(src + 4) > srcLen - 8)
        return 1;
    const int mapBytes = decompressBlockHeaderSafe(src + 4, 2 * cells, m_blockTypes.get(), cells);
    if (mapBytes < 0)
        return 1;
    for (int r = 0; r < rows; ++r)
        std::memcpy(m_rowInfo->stores[r % kWorkers]->m_blockTypes.get() + static_cast<size_t>(r / kWorkers) * bpr,
                    m_blockTypes.get() + static_cast<size_t>(r) * bpr, static_cast<size_t>(bpr));
    unsigned long position = 4 + static_cast<unsigned long>(mapBytes);
    long long offsets[kWorkers] = {};
    for (int r = 0; r < rows; ++r) {
        if (position >= srcLen)
            return 1;
        long long length = 0;
        if (src[position] & 1) {
            position += 1;
        } else {
            if (srcLen - position < 4)
                return 1;
            length = static_cast<int32_t>(loadLE32(src + position)) / 2;
            position += 4;
            if (length < 0 || static_cast<unsigned long long>(length) > srcLen - position)
                return 1;
        }
        InterlacedRowInfo& store = *m_rowInfo->stores[r % kWorkers];
        if (!store.fits(offsets[r % kWorkers], length))
            return 1;
        store.Copy(src + position, static_cast<int>(offsets[r % kWorkers]), static_cast<int>(length), r / kWorkers);
        offsets[r % kWorkers] += length;
        position += static_cast<unsigned long>(length);
    }
    // The quantiser records are built here, before the workers start: running
    // out of memory for them reaches the caller as std::bad_alloc.
    for (auto& session : m_decompressors)
        session->setQuantizationLevels(qHi, qLo);
    bool ok[kWorkers] = {};
    const bool ran = runWorkers([&](int k) { ok[k] = m_decompressors[k]->decodeFrame(dst); });
    for (bool b : ok)
        if (!b)
            return 1;
    return ran ? 0 : 1;
}

void VeskH263::drawErrorMessage(unsigned char* dst, int code)
{
    const ZELCapture::codec::MessageBitmap* message = code == 1 ? &corruptDataMsg : code == 2 ? &badVersionMsg : nullptr;
    const int bpp = pixelFormatBytesPerPixel(m_format);
    if (!message || !dst || bpp == 0)
        return;
    for (int y = 0; y < ZELCapture::codec::kMessageHeight && y < m_height; ++y)
        for (int x = 0; x < ZELCapture::codec::kMessageWidth && x < m_width; ++x)
            std::memset(dst + static_cast<long long>(y) * m_rowBytes + static_cast<long long>(x) * bpp,
                        message->bit(x, y) ? 0xFF : 0x00, static_cast<size_t>(bpp));
}

void VeskH263::forceNextFrameToBeAKeyframe()
{
    m_forceKey = true;
    for (auto& store : m_rowInfo->stores)
        if (store)
            store->setPending(1);
}

void VeskH263::Clear()
{
    m_blockTypes.reset();
    for (auto& s : m_compressors)
        s.reset();
    for (auto& s : m_decompressors)
        s.reset();
}

size_t VeskH263::requiredEncodeBufferSize(int width, int height)
{
    const size_t blocksPerRow = (static_cast<size_t>(std::max(width, 0)) + 15) / 16;
    const size_t blockRows = (static_cast<size_t>(std::max(height, 0)) + 7) / 8;
    return (blocksPerRow * 404 + 4) * blockRows + 5032;
}

bool VeskH263::canCompress(_PixelFormat format)
{
    const BlockFunctionTableRow* row = findBlockFunctions(format);
    return row && row->blockEqual && encoderFor(*row, ZELCapture::codec::chooseVariant());
}

bool VeskH263::canDecompress(_PixelFormat format)
{
    const BlockFunctionTableRow* row = findBlockFunctions(format);
    return row && row->blockEqual && decoderFor(*row, ZELCapture::codec::chooseVariant());
}

extern "C" {

Codec* CreateVesk(int qHi, int qLo, bool lookAhead) { return new VeskH263(qHi, qLo, lookAhead); }

void DeleteVesk(Codec* codec) { delete codec; }

} // extern "C"
