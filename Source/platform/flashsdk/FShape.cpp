#include "platform/flashsdk/FShape.h"

#include <algorithm>
#include <cstdlib>

using platform::flashsdk::bitsForSigned;
using platform::flashsdk::bitsForUnsigned;

namespace {

// Edge deltas have a 4-bit width field plus 2: at most 17 bits.
constexpr int32_t kEdgeDeltaMax = 65535;
constexpr int32_t kEdgeDeltaMin = -65536;

void writeStyleCount(FSWFStream* stream, size_t count)
{
    if (count > 0xFFFF) {
        stream->MarkFailed();
        count = 0;
    }
    if (count < 0xFF) {
        stream->WriteByte(uint8_t(count));
    } else {
        stream->WriteByte(0xFF);
        stream->WriteWord(uint16_t(count));
    }
}

unsigned edgeBits(std::initializer_list<int32_t> values)
{
    unsigned bits = 2;
    for (int32_t v : values)
        bits = std::max(bits, bitsForSigned(v));
    return bits;
}

} // namespace

FFillStyleBitmap::FFillStyleBitmap(int kind, uint16_t bitmapID, FMatrix* matrix)
    : m_type(uint8_t(0x40 | ((kind & 1) ? 0 : 1) | ((kind & 2) ? 2 : 0))), m_bitmapID(bitmapID),
      m_matrix(matrix ? matrix : new FMatrix())
{
}

void FFillStyleSolid::WriteToSWFStream(FSWFStream* stream, bool withAlpha)
{
    stream->WriteByte(0x00);
    m_color.WriteToSWFStream(stream, withAlpha);
}

void FFillStyleBitmap::WriteToSWFStream(FSWFStream* stream, bool)
{
    stream->WriteByte(m_type);
    stream->WriteWord(m_bitmapID);
    m_matrix->WriteToSWFStream(stream);
}

void FLineStyle::WriteToSWFStream(FSWFStream* stream, bool withAlpha)
{
    stream->WriteWord(m_width);
    m_color.WriteToSWFStream(stream, withAlpha);
}

unsigned FFillStyleArray::IndexBits() const { return bitsForUnsigned(uint32_t(styles.size())); }
unsigned FLineStyleArray::IndexBits() const { return bitsForUnsigned(uint32_t(styles.size())); }

void FFillStyleArray::WriteToSWFStream(FSWFStream* stream, bool withAlpha)
{
    writeStyleCount(stream, styles.size());
    for (auto& style : styles)
        style->WriteToSWFStream(stream, withAlpha);
}

void FLineStyleArray::WriteToSWFStream(FSWFStream* stream, bool withAlpha)
{
    writeStyleCount(stream, styles.size());
    for (auto& style : styles)
        style->WriteToSWFStream(stream, withAlpha);
}

FShapeRecChange::FShapeRecChange(int newStyles, int lineStyle, int fillStyle1, int fillStyle0, int moveTo,
                                 int32_t moveX, int32_t moveY, uint32_t fill0, uint32_t fill1, uint32_t line,
                                 FFillStyleArray* fills, FLineStyleArray* lines)
    : m_newStyles(newStyles != 0), m_lineStyle(lineStyle != 0), m_fillStyle1(fillStyle1 != 0),
      m_fillStyle0(fillStyle0 != 0), m_moveTo(moveTo != 0), m_moveX(moveX), m_moveY(moveY), m_fill0(fill0),
      m_fill1(fill1), m_line(line), m_fills(fills), m_lines(lines)
{
}

void FShapeRecChange::WriteToSWFStream(FSWFStream* stream, FShapeContext& context)
{
    stream->WriteBits(0, 1); // not an edge
    stream->WriteBits(m_newStyles, 1);
    stream->WriteBits(m_lineStyle, 1);
    stream->WriteBits(m_fillStyle1, 1);
    stream->WriteBits(m_fillStyle0, 1);
    stream->WriteBits(m_moveTo, 1);
    if (m_moveTo) {
        // At least 2 bits, as in edges: some readers take a narrower field's sign wrongly.
        unsigned bits = edgeBits({m_moveX, m_moveY});
        stream->WriteBits(bits, 5);
        stream->WriteSignedBits(m_moveX, bits);
        stream->WriteSignedBits(m_moveY, bits);
    }
    if (m_fillStyle0)
        stream->WriteBits(m_fill0, context.fillBits);
    if (m_fillStyle1)
        stream->WriteBits(m_fill1, context.fillBits);
    if (m_lineStyle)
        stream->WriteBits(m_line, context.lineBits);
    if (m_newStyles) {
        FFillStyleArray noFills;
        FLineStyleArray noLines;
        FFillStyleArray& fills = m_fills ? *m_fills : noFills;
        FLineStyleArray& lines = m_lines ? *m_lines : noLines;
        stream->FlushBits();
        fills.WriteToSWFStream(stream, context.withAlpha);
        lines.WriteToSWFStream(stream, context.withAlpha);
        context.fillBits = fills.IndexBits();
        context.lineBits = lines.IndexBits();
        stream->WriteBits(context.fillBits, 4);
        stream->WriteBits(context.lineBits, 4);
    }
}

void FShapeRecEdgeStraight::WriteToSWFStream(FSWFStream* stream, FShapeContext&)
{
    // Split an edge the record cannot hold into equal parts that it can.
    int64_t longest = std::max(std::llabs(m_dx), std::llabs(m_dy));
    int64_t parts = std::max<int64_t>(1, (longest + kEdgeDeltaMax - 1) / kEdgeDeltaMax);
    int32_t doneX = 0, doneY = 0;
    for (int64_t i = 1; i <= parts; ++i) {
        int32_t x = int32_t(int64_t(m_dx) * i / parts), y = int32_t(int64_t(m_dy) * i / parts);
        int32_t dx = x - doneX, dy = y - doneY;
        doneX = x;
        doneY = y;
        unsigned bits = edgeBits({dx, dy});
        stream->WriteBits(1, 1); // edge
        stream->WriteBits(1, 1); // straight
        stream->WriteBits(bits - 2, 4);
        if (dx != 0 && dy != 0) {
            stream->WriteBits(1, 1); // general line
            stream->WriteSignedBits(dx, bits);
            stream->WriteSignedBits(dy, bits);
        } else {
            stream->WriteBits(0, 1);
            stream->WriteBits(dx == 0 ? 1 : 0, 1); // vertical
            stream->WriteSignedBits(dx == 0 ? dy : dx, bits);
        }
    }
}

void FShapeRecEdgeCurved::WriteToSWFStream(FSWFStream* stream, FShapeContext&)
{
    auto held = [](int32_t v) { return std::clamp(v, kEdgeDeltaMin, kEdgeDeltaMax); };
    int32_t values[4] = {held(m_cdx), held(m_cdy), held(m_adx), held(m_ady)};
    unsigned bits = edgeBits({values[0], values[1], values[2], values[3]});
    stream->WriteBits(1, 1); // edge
    stream->WriteBits(0, 1); // curved
    stream->WriteBits(bits - 2, 4);
    for (int32_t v : values)
        stream->WriteSignedBits(v, bits);
}

void FShapeRecEnd::WriteToSWFStream(FSWFStream* stream, FShapeContext&)
{
    stream->WriteBits(0, 6);
}

FDTDefineShapeBase::FDTDefineShapeBase(uint16_t code, FObjCollection* movie, FRect* bounds)
    : m_code(code), m_id(movie ? movie->Increment() : 0), m_bounds(bounds ? bounds : new FRect(0, 0, 0, 0))
{
}

uint32_t FDTDefineShapeBase::AddFillStyle(FFillStyle* style)
{
    if (!style)
        return 0;
    m_fills.styles.emplace_back(style);
    return uint32_t(m_fills.styles.size());
}

uint32_t FDTDefineShapeBase::AddLineStyle(FLineStyle* style)
{
    if (!style)
        return 0;
    m_lines.styles.emplace_back(style);
    return uint32_t(m_lines.styles.size());
}

void FDTDefineShapeBase::AddShapeRec(FShapeRec* record)
{
    if (record)
        m_records.emplace_back(record);
}

void FDTDefineShapeBase::WriteToSWFStream(FSWFStream* stream)
{
    bool withAlpha = m_code == kSWFTagDefineShape3;
    FSWFStream body;
    body.WriteWord(m_id);
    m_bounds->WriteToSWFStream(&body);
    m_fills.WriteToSWFStream(&body, withAlpha);
    m_lines.WriteToSWFStream(&body, withAlpha);
    FShapeContext context{m_fills.IndexBits(), m_lines.IndexBits(), withAlpha};
    if (context.fillBits > 15 || context.lineBits > 15)
        body.MarkFailed();
    body.WriteBits(context.fillBits, 4);
    body.WriteBits(context.lineBits, 4);
    for (auto& record : m_records)
        record->WriteToSWFStream(&body, context);
    body.FlushBits();
    stream->AppendTag(m_code, body);
}
