// The abstract whole-frame screen codec and its optional profiling hooks.
#pragma once

#include "codec/PixelFormat.h"

#include <memory>
#include <string>

// Profiling hook a host may supply; called from up to four workers at once.
class ITimingBreakdown {
public:
    virtual ~ITimingBreakdown() = default;
    virtual void begin(int stage, int thread) = 0;
    virtual void end(int stage, int thread) = 0;
};

struct ThreadTimingBreakdown {
    ITimingBreakdown* hook; // not owned; null when none is set
    int thread;             // -1 until the direction's setter first runs
};

// A codec set up for one frame geometry and pixel format. One caller at a
// time; calls must not overlap.
class Codec {
public:
    static constexpr int kThreadRecords = 16;

    Codec();
    virtual ~Codec();
    Codec(Codec const&) = delete;
    Codec& operator=(Codec const&) = delete;

    // rowBytes: signed distance from one pixel row to the next.
    virtual int init(int width, int height, int rowBytes, _PixelFormat format) = 0;
    virtual std::string name() const = 0;
    virtual bool requiresUpcomingFrame() const { return false; }
    // Codes `image` against `reference` (null: every block) into output;
    // returns the bytes written, 0 when the format cannot be coded.
    virtual unsigned long compressFrame(const unsigned char* image, unsigned long imageBytes,
                                        const unsigned char* reference, unsigned char* output,
                                        unsigned long outputBytes) = 0;
    virtual long endCompress() { return 0; }
    virtual void endDecompress() {}
    // Decodes into `image`, which holds the previous decoded frame.
    virtual int decompressFrame(unsigned char* input, unsigned long inputBytes, unsigned char* image,
                                unsigned long imageBytes) = 0;
    virtual void forceNextFrameToBeAKeyframe() {}

    // Not while a frame is being coded or decoded. The hook stays the caller's.
    void setTimingBreakdownEncode(ITimingBreakdown* hook);
    void setTimingBreakdownDecode(ITimingBreakdown* hook);
    // thread 0..15; the records live as long as the codec.
    ThreadTimingBreakdown* timingBreakdownEncodeForThread(int thread);
    ThreadTimingBreakdown* timingBreakdownDecodeForThread(int thread);

protected:
    ITimingBreakdown* m_encodeTiming;
    ITimingBreakdown* m_decodeTiming;
    std::unique_ptr<ThreadTimingBreakdown[]> m_encodeThreads;
    std::unique_ptr<ThreadTimingBreakdown[]> m_decodeThreads;
};
