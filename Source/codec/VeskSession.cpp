#include "codec/VeskSession.h"

#include "codec/ColourConvert.h"
#include "codec/Transform4x4.h"

using ZELCapture::codec::Variant;

namespace {

// Session-local timing scope of stage 5.
class TimedStage {
public:
    TimedStage(ThreadTimingBreakdown* timing, int stage) : m_timing(timing), m_stage(stage)
    {
        if (m_timing && m_timing->hook)
            m_timing->hook->begin(m_stage, m_timing->thread);
    }
    ~TimedStage()
    {
        if (m_timing && m_timing->hook)
            m_timing->hook->end(m_stage, m_timing->thread);
    }

private:
    ThreadTimingBreakdown* m_timing;
    int m_stage;
};

std::unique_ptr<VeskBlockFunctions> chooseFunctions(int width, int height, _PixelFormat format)
{
    auto f = std::make_unique<VeskBlockFunctions>();
    f->width = width;
    f->height = height;
    f->format = format;
    f->bytesPerPixel = pixelFormatBytesPerPixel(format);
    const Variant level = ZELCapture::codec::chooseVariant();
    switch (level) {
    case Variant::SSSE3:
        f->spotLevel = dct_4x_8s_16s_spotlevel_SSSE3;
        f->inverse = idct_4x_16s_8s_zig_SSSE3;
        f->planeEncode = h261_compress_16x8_block_SSSE3;
        f->planeDecode = h261_decompress_16x8_block_SSSE3;
        break;
    case Variant::SSE2:
        f->spotLevel = dct_4x_8s_16s_spotlevel_SSE2;
        f->inverse = idct_4x_16s_8s_zig_SSE2;
        f->planeEncode = h261_compress_16x8_block_SSE2;
        f->planeDecode = h261_decompress_16x8_block_SSE2;
        break;
    case Variant::Plain:
        f->spotLevel = dct_4x_8s_16s_spotlevel_C;
        f->inverse = idct_4x_16s_8s_zig_C;
        f->planeEncode = h261_compress_16x8_block_C;
        f->planeDecode = h261_decompress_16x8_block_C;
        break;
    }
    const BlockFunctionTableRow* row = findBlockFunctions(format);
    f->blockEqual = row ? row->blockEqual : nullptr;
    f->encode = row ? encoderFor(*row, level) : nullptr;
    f->decode = row ? decoderFor(*row, level) : nullptr;
    return f;
}

} // namespace

VeskSessionBase::VeskSessionBase(int width, int height, int rowBytes, _PixelFormat format, InterlacedRowInfo* store,
                                 ThreadTimingBreakdown* timing)
    : m_functions(chooseFunctions(width, height, format)),
      m_timing(timing),
      m_store(store),
      m_hi(ZELCapture::codec::makeSettings(3)),
      m_lo(ZELCapture::codec::makeSettings(7)),
      m_width(width),
      m_height(height),
      m_blocksPerRow((width + 15) / 16),
      m_blockRows((height + 7) / 8),
      m_frameCounter(0),
      m_rowBytes(rowBytes),
      m_format(format)
{
}

VeskSessionBase::~VeskSessionBase() = default;

void VeskSessionBase::setQuantizationLevels(int hi, int lo)
{
    if (hi != m_hi->Q)
        m_hi = ZELCapture::codec::makeSettings(hi);
    if (lo != m_lo->Q)
        m_lo = ZELCapture::codec::makeSettings(lo);
}

int VeskSessionBase::blockWidth(int column) const
{
    return column == m_blocksPerRow - 1 && m_width % 16 ? m_width % 16 : 16;
}

int VeskSessionBase::blockHeight(int blockRow) const
{
    return blockRow == m_blockRows - 1 && m_height % 8 ? m_height % 8 : 8;
}

VeskCompressorSession::VeskCompressorSession(int width, int height, int rowBytes, _PixelFormat format,
                                             InterlacedRowInfo* store, ThreadTimingBreakdown* timing, bool lookAhead)
    : VeskSessionBase(width, height, rowBytes, format, store, timing), m_lookAhead(lookAhead)
{
}

void VeskCompressorSession::encodeFrame(const unsigned char* a, const unsigned char* b)
{
    encodeFrame(a, b, DirtyRects{});
}

void VeskCompressorSession::encodeFrame(const unsigned char* a, const unsigned char* b, DirtyRects const& rects)
{
    {
        TimedStage timed(m_timing, 5);
        InterlacedRowInfo& store = *m_store;
        unsigned char* start = store.m_data.get();
        unsigned char* write = start;
        const long long step = 8LL * m_rowBytes;
        for (int r = store.m_worker, slot = 0; r < m_blockRows; r += store.m_workers, ++slot) {
            const unsigned char* rowA = a ? a + r * step : nullptr;
            const unsigned char* rowB = b ? b + r * step : nullptr;
            int size = encodeBlockRow(rowA, rowB, write, store.m_blockTypes.get() + slot * m_blocksPerRow,
                                      store.m_pending.get() + slot * m_blocksPerRow, rects, r);
            store.m_offsets[slot] = static_cast<int>(write - start);
            store.m_sizes[slot] = size;
            write += size;
        }
    }
    ++m_frameCounter;
}

int VeskCompressorSession::encodeBlockRow(const unsigned char* a, const unsigned char* b, unsigned char* out,
                                          unsigned char* types, unsigned char* pending, DirtyRects const& rects,
                                          int blockRow)
{
    VeskBlockFunctions const& f = *m_functions;
    BitStream w;
    w.startWriting(out);
    if (a)
        rects.initBlockType16x8(blockRow, types, m_blocksPerRow);
    const int height = blockHeight(blockRow);
    alignas(16) YUVBlock16x8 block;
    for (int c = 0; c < m_blocksPerRow; ++c) {
        const int width = blockWidth(c);
        const long long x = 16LL * c * f.bytesPerPixel;
        bool code;
        int type = 1;
        if (!m_lookAhead) {
            code = a && (!b || (types[c] && !f.blockEqual(b + x, m_rowBytes, a + x, m_rowBytes, width, height)));
            pending[c] = 0;
        } else {
            code = pending[c] != 0;
            const bool changesAgain = a && b && types[c] && !f.blockEqual(b + x, m_rowBytes, a + x, m_rowBytes, width, height);
            pending[c] = changesAgain ? 1 : 0;
            type = changesAgain ? 2 : 1;
        }
        const unsigned char* source = m_lookAhead ? b : a;
        if (!code || !source) {
            types[c] = 0;
            continue;
        }
        types[c] = static_cast<unsigned char>(type);
        ZelDCT4x4Settings* settings = type == 1 ? m_hi.get() : m_lo.get();
        Partial_Encode_YUV(f.encode, source + x, m_rowBytes, block, width, height, f.bytesPerPixel);
        for (unsigned char* plane : {block.y, block.u, block.v})
            f.planeEncode(reinterpret_cast<__m128i*>(plane), settings, w);
    }
    return static_cast<int>(w.byteLength());
}

bool VeskDecompressorSession::decodeFrame(unsigned char* dst)
{
    InterlacedRowInfo& store = *m_store;
    const long long step = 8LL * m_rowBytes;
    for (int r = store.m_worker, slot = 0; r < m_blockRows; r += store.m_workers, ++slot) {
        int used = decodeBlockRow(store.m_data.get() + store.m_offsets[slot], store.m_sizes[slot], dst + r * step,
                                  store.m_blockTypes.get() + slot * m_blocksPerRow, r);
        if (used < 0)
            return false;
    }
    ++m_frameCounter;
    return true;
}

int VeskDecompressorSession::decodeBlockRow(const unsigned char* src, int srcBytes, unsigned char* dst,
                                            unsigned char* types, int blockRow)
{
    VeskBlockFunctions const& f = *m_functions;
    BitStream r;
    r.startReading(src, srcBytes > 0 ? static_cast<size_t>(srcBytes) : 0);
    const int height = blockHeight(blockRow);
    alignas(16) YUVBlock16x8 block;
    for (int c = 0; c < m_blocksPerRow; ++c) {
        if (!types[c])
            continue;
        ZelDCT4x4Settings* settings = types[c] == 1 ? m_hi.get() : m_lo.get();
        for (unsigned char* plane : {block.y, block.u, block.v})
            if (!f.planeDecode(r, settings, reinterpret_cast<__m128i*>(plane)))
                return -1;
        Partial_Decode_YUV(f.decode, dst + 16LL * c * f.bytesPerPixel, m_rowBytes, block, blockWidth(c), height,
                           f.bytesPerPixel);
    }
    return static_cast<int>(r.byteLength());
}
