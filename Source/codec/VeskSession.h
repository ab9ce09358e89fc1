// The per-thread halves of the screen codec. Session k codes or decodes block
// rows k, k + 4, ... of every frame into or out of row store k. Each session
// runs on one worker thread at a time and touches only its own store, its own
// quantiser records, the read-only pictures and (decoding) its own block rows.
#pragma once

#include "codec/CPUFeatures.h"
#include "codec/Codec.h"
#include "codec/DirtyRects.h"
#include "codec/InterlacedRowInfo.h"
#include "codec/PixelFormat.h"
#include "codec/PixelFormatTable.h"
#include "codec/PlaneCoder.h"
#include "codec/ZelDCT4x4Settings.h"

#include <memory>

using SpotLevelFunction = void (*)(__m128i*, int*, signed char**, unsigned char**, signed char*, ZelDCT4x4Settings*);
using InverseZigFunction = void (*)(__m128i*, __m128i*, ZelDCT4x4Settings*);

// The routines a session chose for its processor level and pixel format.
struct VeskBlockFunctions {
    int width;
    int height;
    int bytesPerPixel;
    _PixelFormat format;
    BlockEqualFunction blockEqual; // null when the format has no table row
    YUVEncodeFunction encode;      // null where the row has none
    YUVDecodeFunction decode;
    SpotLevelFunction spotLevel;   // kept for hosts; the sessions do not call it
    InverseZigFunction inverse;    // likewise
    ZELCapture::codec::PlaneEncoder planeEncode;
    ZELCapture::codec::PlaneDecoder planeDecode;
};

class VeskSessionBase {
public:
    // store and timing are the codec object's and outlive the session; the
    // processor level is chosen here, once (ZELCapture::codec::chooseVariant).
    // Throws std::bad_alloc when the quantiser records cannot be made.
    VeskSessionBase(int width, int height, int rowBytes, _PixelFormat format, InterlacedRowInfo* store,
                    ThreadTimingBreakdown* timing);
    virtual ~VeskSessionBase();
    VeskSessionBase(VeskSessionBase const&) = delete;
    VeskSessionBase& operator=(VeskSessionBase const&) = delete;

    // Rebuilds a record only when its level changes. Levels must be 1 or more.
    void setQuantizationLevels(int hi, int lo);
    int quantizationHi() const { return m_hi->Q; }
    int quantizationLo() const { return m_lo->Q; }
    int frameCounter() const { return m_frameCounter; }
    VeskBlockFunctions const& blockFunctions() const { return *m_functions; }

protected:
    int blockWidth(int column) const;
    int blockHeight(int blockRow) const;

    std::unique_ptr<VeskBlockFunctions> m_functions;
    ThreadTimingBreakdown* m_timing;
    InterlacedRowInfo* m_store;
    ZELCapture::codec::SettingsPtr m_hi;
    ZELCapture::codec::SettingsPtr m_lo;
    int m_width;
    int m_height;
    int m_blocksPerRow;
    int m_blockRows;
    int m_frameCounter;
    int m_rowBytes;
    _PixelFormat m_format;
};

class VeskCompressorSession : public VeskSessionBase {
public:
    VeskCompressorSession(int width, int height, int rowBytes, _PixelFormat format, InterlacedRowInfo* store,
                          ThreadTimingBreakdown* timing, bool lookAhead);

    // Codes this session's block rows of one frame into its row store. Normal
    // mode: a is coded against b (null: every block). Look-ahead mode: b is
    // coded and a is the frame after it (null: nothing marked for later).
    void encodeFrame(const unsigned char* a, const unsigned char* b, DirtyRects const& rects);
    void encodeFrame(const unsigned char* a, const unsigned char* b);
    // Codes one block row into out (room: rowBufferBytes(blocks per row));
    // a and b point at the block row's first picture row or are null. Returns
    // the bytes written.
    int encodeBlockRow(const unsigned char* a, const unsigned char* b, unsigned char* out, unsigned char* types,
                       unsigned char* pending, DirtyRects const& rects, int blockRow);

private:
    bool m_lookAhead;
};

class VeskDecompressorSession : public VeskSessionBase {
public:
    using VeskSessionBase::VeskSessionBase;

    // Decodes this session's rows (offsets and sizes recorded in the store)
    // into dst; false when a plane is rejected or a row's bits run out.
    bool decodeFrame(unsigned char* dst);
    // Decodes one block row from srcBytes bytes at src into dst (its first
    // picture row); the bytes consumed, or -1 when a plane is rejected.
    int decodeBlockRow(const unsigned char* src, int srcBytes, unsigned char* dst, unsigned char* types,
                       int blockRow);
};
