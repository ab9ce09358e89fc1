#include "output/quicktime/KARVSampleCreator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/foundation/ZELAssert.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/DirtyRectUtil.h"

namespace ZELCapture {

namespace {

constexpr size_t kExtraCapacity = 12128;
constexpr unsigned char kSampleTag[5] = {'S', 'M', 'P', 'L', 0};
constexpr unsigned char kSpriteTag[5] = {'S', 'P', 'D', 'T', 0};
constexpr size_t kSpriteFixed = 5 + 16 + 1;  // tag, cursor rectangle, flag
constexpr size_t kSpriteImageHeader = 4 + 1 + 4;

unsigned char* put32(unsigned char* at, uint32_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
    at[2] = static_cast<unsigned char>(v >> 16);
    at[3] = static_cast<unsigned char>(v >> 24);
    return at + 4;
}

unsigned char* putRect(unsigned char* at, CGRect const& rect)
{
    const DirtyRectUtil::PixelRect r = DirtyRectUtil::pixelRect(rect);
    at = put32(at, uint32_t(r.x));
    at = put32(at, uint32_t(r.y));
    at = put32(at, uint32_t(r.width));
    return put32(at, uint32_t(r.height));
}

uint32_t wholeFramesPerSecond(float rate)
{
    if (!(rate > 0.0f))
        return 0; // negative or NaN
    if (rate >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(std::trunc(rate));
}

size_t spriteBytes(ZELImage const* image)
{
    return size_t(image->m_width) * image->m_height * image->m_bytesPerPixel;
}

} // namespace

KARVSampleCreator::KARVSampleCreator(tagZELImageFormat const& format)
    : m_buffer(size_t(format.width) * format.height * format.bytesPerPixel + kExtraCapacity),
      m_sampleSize(m_buffer.size()),
      m_lastCursorId(-1)
{
}

size_t KARVSampleCreator::create(CompressedCaptureBuffer* buffer, unsigned frameCount)
{
    CaptureBuffer* slot = buffer->m_buffer;
    FrameBuffer* pFrameBuffer = slot ? slot->m_frame : nullptr;
    ZEL_ASSERT(pFrameBuffer);
    CursorBuffer* cursor = slot->m_cursor;
    ZELImage* cursorImage = nullptr;
    CGRect cursorRect = CGRectMake(0, 0, 0, 0);
    int cursorId = 0;
    // A cursor the system drew into the frame itself, a hidden one, or a slot
    // that has no cursor image yet: no cursor.
    if (cursor != nullptr && cursor->m_needsDrawing && cursor->m_visible && cursor->m_data != nullptr) {
        cursorImage = cursor;
        cursorRect = CGRectMake(cursor->m_position.x - cursor->m_hotSpot.x, cursor->m_position.y - cursor->m_hotSpot.y,
                                CGFloat(cursor->m_width), CGFloat(cursor->m_height));
        cursorId = int(cursor->m_cursorId);
    }
    std::vector<CGRect> rects;
    if (FrameBuffer::DirtyRects list = pFrameBuffer->getDirtyRects())
        rects = *list;
    writeCompressedFrame(frameCount, slot->m_rate, pFrameBuffer, unsigned(rects.size()), rects.data(), cursorImage,
                         cursorRect, cursorId, buffer->m_usedDataSize, buffer->m_data, buffer->m_keyFrame);
    return m_sampleSize;
}

void KARVSampleCreator::writeCompressedFrame(unsigned long frameCount, float framesPerSecond, ZELImage* frame,
                                             unsigned rectCount, CGRect* rects, ZELImage* cursorImage,
                                             CGRect const& cursorRect, int cursorId, size_t dataSize,
                                             const void* data, bool keyFrame)
{
    _KARVFrameHeader header{wholeFramesPerSecond(framesPerSecond), uint32_t(frameCount), uint8_t(keyFrame ? 1 : 0),
                            kVersion, rectCount};
    CGRect full = CGRectMake(0, 0, CGFloat(frame->m_width), CGFloat(frame->m_height));
    if (keyFrame) {
        header.rectCount = 1;
        rects = &full;
    }
    writeCompressedData(frame, &header, header.rectCount, rects, cursorImage, cursorRect, cursorId, dataSize, data,
                        keyFrame);
}

void KARVSampleCreator::writeCompressedData(ZELImage*, _KARVFrameHeader* header, unsigned rectCount, CGRect* rects,
                                            ZELImage* cursorImage, CGRect const& cursorRect, int cursorId,
                                            size_t dataSize, const void* data, bool keyFrame)
{
    // The whole sample's size first: the buffer grows to it, never overflows.
    size_t needed = sizeof kSampleTag + kHeaderSize + 16 * size_t(rectCount) + dataSize + kSpriteFixed;
    if (spriteDue(cursorId, keyFrame))
        needed += kSpriteImageHeader + (cursorImage ? spriteBytes(cursorImage) : 4);
    if (needed > m_buffer.size())
        m_buffer.resize(std::max(needed, m_buffer.size() + m_buffer.size() / 2));

    unsigned char* at = m_buffer.data();
    std::memcpy(at, kSampleTag, sizeof kSampleTag);
    at += sizeof kSampleTag;
    at = put32(at, header->framesPerSecond);
    at = put32(at, header->frameCount);
    *at++ = header->keyFrame;
    *at++ = header->version;
    at = put32(at, header->rectCount);
    for (unsigned i = 0; i < rectCount; ++i)
        at = putRect(at, rects[i]);
    if (dataSize > 0) {
        std::memcpy(at, data, dataSize);
        at += dataSize;
    }
    copySpriteData(cursorImage, cursorRect, &at, cursorId, keyFrame);
    m_sampleSize = size_t(at - m_buffer.data());
    ZEL_ASSERT(m_sampleSize == needed);
}

void KARVSampleCreator::copySpriteData(ZELImage* cursorImage, CGRect const& cursorRect,
                                       unsigned char** writePosition, int cursorId, bool keyFrame)
{
    unsigned char* at = *writePosition;
    std::memcpy(at, kSpriteTag, sizeof kSpriteTag);
    at += sizeof kSpriteTag;
    at = putRect(at, cursorRect);
    const bool sprite = spriteDue(cursorId, keyFrame);
    *at++ = sprite ? 1 : 0;
    if (sprite) {
        static const unsigned char kEmptyPixel[4] = {0, 0, 0, 0};
        const uint32_t pixelFormat = cursorImage ? cursorImage->m_pixelFormat : 32;
        const size_t bytes = cursorImage ? spriteBytes(cursorImage) : sizeof kEmptyPixel;
        at = put32(at, pixelFormat);
        *at++ = 0;
        at = put32(at, uint32_t(bytes));
        std::memcpy(at, cursorImage ? cursorImage->m_data : kEmptyPixel, bytes);
        at += bytes;
        m_lastCursorId = cursorId;
    }
    *writePosition = at;
}

} // namespace ZELCapture
