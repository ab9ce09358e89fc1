// The sample creator of the KARV route. A KARV sample, little-endian, packed:
//   "SMPL" 0
//   frame header (14): fps (uint32, the rate truncated), frame count (uint32),
//                      key frame (1), version 3 (1), rectangle count (uint32)
//   rectangles: x, y, width, height (int32 each); one full-frame rectangle for a key frame
//   the frame's DRDT blocks, as the encoders made them
//   "SPDT" 0, cursor rectangle (4 x int32), sprite flag (1)
//   with a sprite: pixel format (uint32), 0, byte count (uint32), the cursor image's pixels
// The sprite goes with the first sample, whenever the cursor image changes,
// and with every key frame. Used by one writing thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/foundation/ImageFormat.h"
#include "output/quicktime/SampleCreator.h"
#include "platform/coregraphics/CGGeometry.h"

class ZELImage;

namespace ZELCapture {

struct _KARVFrameHeader {
    uint32_t framesPerSecond;
    uint32_t frameCount;
    uint8_t keyFrame;
    uint8_t version;
    uint32_t rectCount;
};

class KARVSampleCreator : public SampleCreator {
public:
    // A sample buffer for frames of `format`: its pixel bytes and 12128 more
    // to begin with; it grows for a sample that needs more.
    explicit KARVSampleCreator(tagZELImageFormat const& format);
    ~KARVSampleCreator() override = default;

    // `buffer` must carry its capture slot with a frame (assertion "pFrameBuffer").
    size_t create(CompressedCaptureBuffer* buffer, unsigned frameCount) override;
    const unsigned char* sampleBuffer() const override { return m_buffer.data(); }
    size_t sampleBufferSize() const override { return m_sampleSize; }
    // Bytes the buffer holds now (for tests of its growth).
    size_t capacity() const { return m_buffer.size(); }

    static constexpr uint8_t kVersion = 3;
    static constexpr size_t kHeaderSize = 14;

private:
    void writeCompressedFrame(unsigned long frameCount, float framesPerSecond, ZELImage* frame, unsigned rectCount,
                              CGRect* rects, ZELImage* cursorImage, CGRect const& cursorRect, int cursorId,
                              size_t dataSize, const void* data, bool keyFrame);
    void writeCompressedData(ZELImage* frame, _KARVFrameHeader* header, unsigned rectCount, CGRect* rects,
                             ZELImage* cursorImage, CGRect const& cursorRect, int cursorId, size_t dataSize,
                             const void* data, bool keyFrame);
    void copySpriteData(ZELImage* cursorImage, CGRect const& cursorRect, unsigned char** writePosition, int cursorId,
                        bool keyFrame);
    bool spriteDue(int cursorId, bool keyFrame) const { return cursorId != m_lastCursorId || keyFrame; }

    std::vector<unsigned char> m_buffer;
    size_t m_sampleSize;
    int m_lastCursorId;
};

} // namespace ZELCapture
