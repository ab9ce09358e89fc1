// The zel2 screen codec: one frame in, one zel2 frame out, and back, on four
// worker threads per frame. Calls on one object must not overlap, and one
// object must not code and decode at the same time (the directions share the
// row stores); different objects are independent.
#pragma once

#include "codec/Codec.h"
#include "codec/DirtyRects.h"
#include "codec/InterlacedRowInfo.h"
#include "codec/VeskSession.h"

#include <cstddef>
#include <memory>
#include <string>

class DirtyRectEncoder {
public:
    virtual unsigned long compressFrame(DirtyRects const& rects, const unsigned char* a, unsigned long aLen,
                                        const unsigned char* b, unsigned char* dst, unsigned long dstLen) = 0;

protected:
    ~DirtyRectEncoder() = default;
};

class VeskH263 : public Codec, public DirtyRectEncoder {
public:
    static constexpr int kWorkers = 4;

    VeskH263(int qHi, int qLo, bool lookAhead);
    ~VeskH263() override;

    // Builds the sessions, stores and map for frames of this geometry. Returns 0.
    int init(int width, int height, int rowBytes, _PixelFormat format) override;
    std::string name() const override;
    bool requiresUpcomingFrame() const override { return m_lookAhead; }
    unsigned long compressFrame(const unsigned char* a, unsigned long aLen, const unsigned char* b,
                                unsigned char* dst, unsigned long dstLen) override;
    // The frame's byte count, 1 for the empty frame; 0 (nothing written,
    // nothing changed) when the frame cannot be coded: the format cannot be
    // coded here, a level lies outside 2..14, the codec has no sessions
    // (before init, after Clear), or dstLen is below requiredEncodeBufferSize.
    unsigned long compressFrame(DirtyRects const& rects, const unsigned char* a, unsigned long aLen,
                                const unsigned char* b, unsigned char* dst, unsigned long dstLen) override;
    long endCompress() override { return 0; }
    void endDecompress() override {}
    // 0 on success; otherwise paints the message of the failure into dst's
    // top-left corner and returns tryDecompressFrame's code.
    int decompressFrame(unsigned char* src, unsigned long srcLen, unsigned char* dst, unsigned long dstLen) override;
    void forceNextFrameToBeAKeyframe() override;

    // 0: decoded, or nothing to decode (unsupported format, no sessions, one
    // byte or less); 1: corrupt data; 2: unsupported version.
    int tryDecompressFrame(unsigned char* src, unsigned long srcLen, unsigned char* dst, unsigned long dstLen);
    void drawErrorMessage(unsigned char* dst, int code);
    void Clear();

    // The largest frame of this geometry: the room every destination must have.
    static size_t requiredEncodeBufferSize(int width, int height);
    static bool canCompress(_PixelFormat format);
    static bool canDecompress(_PixelFormat format);

private:
    struct RowInfoSet {
        int threads = kWorkers;
        int blockRows = 0;
        int rowCapacity = 0;
        std::unique_ptr<InterlacedRowInfo> stores[kWorkers];
    };

    // Runs job(k) for k = 0..3 on four threads (on the calling thread for
    // any thread that cannot be started) and waits for all of them. False
    // when a share threw (the exception stays at the worker's edge).
    template <typename Job>
    bool runWorkers(Job const& job);

    std::unique_ptr<VeskCompressorSession> m_compressors[kWorkers];
    std::unique_ptr<VeskDecompressorSession> m_decompressors[kWorkers];
    std::unique_ptr<RowInfoSet> m_rowInfo;
    int m_qHi;
    int m_qLo;
    bool m_forceKey;
    int m_width;
    int m_height;
    int m_rowBytes;
    _PixelFormat m_format;
    bool m_lookAhead;
    std::unique_ptr<unsigned char[]> m_blockTypes;
    int m_blocksPerRow;
    int m_blockRowCount;
};

extern "C" {
// A new codec with the given levels and look-ahead switch; free with DeleteVesk.
Codec* CreateVesk(int qHi, int qLo, bool lookAhead);
// Deletes any codec through its virtual destructor; null does nothing.
void DeleteVesk(Codec* codec);
}
