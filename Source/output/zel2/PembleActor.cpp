#include "output/zel2/PembleActor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ZELCapture/ZELException.h"
#include "codec/VeskH263.h"
#include "core/foundation/ScopeExit.h"
#include "core/foundation/Thread.h"
#include "core/foundation/ThreadPriorities.h"
#include "core/foundation/ZELAssert.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/images/ZELImage.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/DirtyRectUtil.h"
#include "output/karv/KeyFrameDeterminer.h"
#include "output/zel2/Zel2PipelineCodes.h"

namespace ZELCapture {

namespace {

using PixelRect = DirtyRectUtil::PixelRect;

// The codec's levels on this route: fine for blocks that stay, coarse for
// blocks that change again in the next frame.
constexpr int kQHi = 2;
constexpr int kQLo = 8;

_PixelFormat convertToEncoderPixelFormat(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kZELPixelFormatBGRA: return kPixelFormatBGRA;
    case kZELPixelFormatRGBA: return kPixelFormatRGBA;
    case kZELPixelFormatARGB: return kPixelFormatARGB;
    default: ZEL_ASSERT(false);
    }
}

PixelRect intersection(PixelRect a, PixelRect b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const long right = std::min(long(a.x) + a.width, long(b.x) + b.width);
    const long bottom = std::min(long(a.y) + a.height, long(b.y) + b.height);
    if (right <= left || bottom <= top)
        return PixelRect{0, 0, 0, 0};
    return PixelRect{left, top, int(right - left), int(bottom - top)};
}

bool inside(PixelRect r, ZELImage const& picture)
{
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && long(r.x) + r.width <= long(picture.m_width) &&
           long(r.y) + r.height <= long(picture.m_height);
}

// Copies `area` of `from` into `to` with its top-left pixel at (x, y); both
// places lie inside their pictures, which have 4-byte pixels.
void copyArea(ZELImage const& from, PixelRect area, ZELImage& to, int x, int y)
{
    ZEL_ASSERT(inside(area, from) && inside(PixelRect{x, y, area.width, area.height}, to));
    const size_t length = size_t(area.width) * 4;
    for (int row = 0; row < area.height; ++row)
        std::memcpy(to.m_data + (size_t(y + row) * to.m_width + size_t(x)) * 4,
                    from.m_data + (size_t(area.y + row) * from.m_width + size_t(area.x)) * 4, length);
}

std::unique_ptr<ZELImage> saveArea(ZELImage const& picture, PixelRect area)
{
    auto saved = std::make_unique<ZELImage>(unsigned(area.width), unsigned(area.height), picture.m_pixelFormat, 4u,
                                            nullptr);
    copyArea(picture, area, *saved, 0, 0);
    return saved;
}

// Blends the cursor by its alpha into the picture with its first pixel at the
// rectangle's origin, as the capture actor burns it in: both read the
// cursor's pixels by its pixel-format code the same way.
void paintCursor(CursorBuffer* cursor, ZELImage& picture, PixelRect where)
{
    tagZELRect rect{where.x, where.y, where.width, where.height};
    picture.alphaBlit(cursor, &rect);
}

// An area of a picture painted over for one call of the codec, given back
// when it goes, however the call ends.
class PaintedArea {
public:
    PaintedArea() = default;
    PaintedArea(PaintedArea const&) = delete;
    PaintedArea& operator=(PaintedArea const&) = delete;
    ~PaintedArea() { restore(); }
    void save(ZELImage& picture, PixelRect area)
    {
        m_saved = saveArea(picture, area);
        m_picture = &picture;
        m_area = area;
    }
    void restore()
    {
        if (!m_saved)
            return;
        copyArea(*m_saved, PixelRect{0, 0, m_area.width, m_area.height}, *m_picture, m_area.x, m_area.y);
        m_saved.reset();
    }

private:
    std::unique_ptr<ZELImage> m_saved;
    ZELImage* m_picture = nullptr;
    PixelRect m_area{0, 0, 0, 0};
};

} // namespace

struct PembleActor::Impl {
    Impl(tagZELImageFormat* format, long keyFrameRate, bool flipped, uint32_t pixelFormat, bool drawCursor)
        : persistent(std::make_unique<ZELImage>(format)),
          keyFrameRate(int(std::clamp<long>(keyFrameRate, INT_MIN, INT_MAX))),
          codec(std::make_unique<VeskH263>(kQHi, kQLo, true)),
          flipped(flipped),
          pixelFormat(pixelFormat),
          drawCursor(drawCursor)
    {
        restart();
    }

    // Everything as for a new recording: its first frame primes, its first
    // coded frame is a key frame.
    void restart()
    {
        std::memset(persistent->m_data, 0, persistent->byteCount());
        policy = std::make_unique<ConstantRateKeyFrameDeterminer>(keyFrameRate, width(), height());
        codec->init(width(), height(), flipped ? -4 * width() : 4 * width(), convertToEncoderPixelFormat(pixelFormat));
        lastCursorImage.reset();
        lastCursorRect = PixelRect{0, 0, 0, 0};
        primed = false;
        codedOnce = false;
    }

    int width() const { return int(persistent->m_width); }
    int height() const { return int(persistent->m_height); }
    // The row the codec starts at: the last in memory for bottom-up pictures.
    const unsigned char* codecRowZero(ZELImage const& picture) const
    {
        return flipped ? picture.m_data + size_t(height() - 1) * size_t(width()) * 4 : picture.m_data;
    }

    // Codes the frame into the buffer's data unless it is the priming frame;
    // answers whether it was coded.
    bool codeFrame(CompressedCaptureBuffer* buffer);

    std::unique_ptr<ZELImage> persistent; // the capture area as of the last frame, without a cursor
    int keyFrameRate;
    std::unique_ptr<KeyFrameDeterminer> policy;
    std::unique_ptr<VeskH263> codec;
    bool flipped;
    uint32_t pixelFormat;
    bool drawCursor;
    // The cursor painted into the previous frame's picture, and where: the
    // persistent picture shows it while the codec codes that picture.
    std::unique_ptr<CursorBuffer> lastCursorImage;
    PixelRect lastCursorRect{0, 0, 0, 0};
    bool primed = false;
    bool codedOnce = false;
};

bool PembleActor::Impl::codeFrame(CompressedCaptureBuffer* buffer)
{
    CaptureBuffer* slot = buffer->m_buffer;
    ZEL_ASSERT(slot != nullptr && slot->m_frame != nullptr);
    FrameBuffer* frame = slot->m_frame;
    ZELImage& picture = *persistent;
    ZEL_ASSERT(frame->m_width == picture.m_width && frame->m_height == picture.m_height &&
               frame->m_bytesPerPixel == 4 && frame->m_pixelFormat == picture.m_pixelFormat);
    const int W = width(), H = height();
    const size_t room = VeskH263::requiredEncodeBufferSize(W, H);
    if (buffer->m_data == nullptr || buffer->m_capacity < room)
        throw ZELException("The zel2 encoder needs " + std::to_string(room) + " bytes for a frame; the buffer has " +
                           std::to_string(buffer->m_capacity) + ".");

    // A grabber that reports no rectangles grabbed the whole area.
    const auto wholeFrame = [W, H] {
        return boost::make_shared<std::vector<CGRect>>(1, CGRectMake(0, 0, CGFloat(W), CGFloat(H)));
    };
    DirtyRectUtil::DirtyRects rects = frame->getDirtyRects();
    rects = rects ? DirtyRectUtil::insideImage(rects, W, H) : wholeFrame();

    // Decided before anything is consolidated, so that the first coded frame,
    // made a key frame, brings its changes into the persistent picture.
    const bool wasPrimed = primed;
    const bool key = policy->nextFrameIsKeyFrame(rects) || (primed && !codedOnce);
    buffer->m_keyFrame = key;
    buffer->m_usedDataSize = 0;
    ZELImage* working = frame;
    if (key) {
        DirtyRectUtil::consolidateFrame(frame, rects, &picture);
        rects = wholeFrame();
        working = &picture;
    }

    CursorBuffer* cursor = slot->m_cursor;
    const bool hasCursor = cursor != nullptr && cursor->m_data != nullptr && cursor->m_width > 0 && cursor->m_height > 0;
    // Whole pixels: a fractional position moves the cursor to the pixel it lies in.
    PixelRect cursorRect{0, 0, 0, 0};
    if (hasCursor)
        cursorRect = PixelRect{int(std::floor(cursor->m_position.x - cursor->m_hotSpot.x)),
                               int(std::floor(float(H) - cursor->m_position.y - cursor->m_hotSpot.y)),
                               int(cursor->m_width), int(cursor->m_height)};
    bool composited = false;
    size_t used = 0;

    if (primed) {
        std::vector<PixelRect> marks;
        for (CGRect const& rect : *rects)
            marks.push_back(DirtyRectUtil::pixelRect(rect));
        const size_t frameMarks = marks.size();
        PaintedArea underCursor, underLastCursor;

        if (drawCursor && hasCursor && cursor->m_visible && cursor->m_needsDrawing) {
            const PixelRect clipped = DirtyRectUtil::clipped(cursorRect, W, H);
            if (!clipped.empty()) {
                underCursor.save(*working, clipped);
                if (!key) {
                    // The frame holds fresh pixels only inside its rectangles:
                    // under the cursor they come from there, else from the
                    // persistent picture.
                    auto background = std::make_unique<ZELImage>(unsigned(clipped.width), unsigned(clipped.height),
                                                                 working->m_pixelFormat, 4u, nullptr);
                    copyArea(picture, clipped, *background, 0, 0);
                    for (size_t i = 0; i < frameMarks; ++i) {
                        const PixelRect part = intersection(marks[i], clipped);
                        if (!part.empty())
                            copyArea(*working, part, *background, part.x - clipped.x, part.y - clipped.y);
                    }
                    copyArea(*background, PixelRect{0, 0, clipped.width, clipped.height}, *working, clipped.x,
                             clipped.y);
                }
                paintCursor(cursor, *working, cursorRect);
                marks.push_back(clipped);
                composited = true;
            }
        }
        // The picture being coded is the previous frame's as it was given to
        // the codec, its cursor included: also when this frame shows none, or
        // that cursor would stay in the movie where it was.
        if (!key && lastCursorImage) {
            const PixelRect clipped = DirtyRectUtil::clipped(lastCursorRect, W, H);
            if (!clipped.empty()) {
                underLastCursor.save(picture, clipped);
                paintCursor(lastCursorImage.get(), picture, lastCursorRect);
                marks.push_back(clipped);
            }
        }

        ::DirtyRects codecRects;
        codecRects.useRects = true;
        if (key) {
            codec->forceNextFrameToBeAKeyframe();
        } else {
            for (PixelRect const& m : marks)
                codecRects.rects.push_back(DirtyRect{m.x, flipped ? H - m.y - m.height : m.y, m.width, m.height});
        }
        used = codec->compressFrame(codecRects, codecRowZero(*working), working->byteCount(), codecRowZero(picture),
                                    buffer->m_data, buffer->m_capacity);
        underCursor.restore();
        underLastCursor.restore();
        if (used == 0)
            throw ZELException("The zel2 encoder could not code a frame.");
        buffer->m_usedDataSize = uint32_t(used);
        codedOnce = true;
    }

    // Only a cursor that was painted is one the next picture must show.
    lastCursorImage.reset();
    lastCursorRect = PixelRect{0, 0, 0, 0};
    if (composited) {
        lastCursorImage.reset(cursor->clone());
        lastCursorRect = cursorRect;
    }
    primed = true;
    if (!key)
        DirtyRectUtil::consolidateFrame(frame, rects, &picture);
    policy->encodedFrame(key, int64_t(used));
    return wasPrimed;
}

PembleActor::PembleActor(tagZELImageFormat* format, long keyFrameRate, bool flipped, int pixelFormat,
                         bool drawCursor)
{
    if (uint32_t(pixelFormat) == kZELPixelFormatARGB)
        throw ZELException("The zel2 encoder has no coder for pixel format 32 (ARGB).");
    ZEL_ASSERT(format != nullptr && format->bytesPerPixel == 4 && format->pixelFormat == uint32_t(pixelFormat));
    ZEL_ASSERT(VeskH263::canCompress(convertToEncoderPixelFormat(uint32_t(pixelFormat))));
    if (format->width == 0 || format->height == 0 || format->width > INT_MAX / 4 || format->height > INT_MAX)
        throw ZELException("The zel2 encoder takes areas of 1 to " + std::to_string(INT_MAX / 4) + " pixels a side.");
    m_pimpl = std::make_unique<Impl>(format, keyFrameRate, flipped, uint32_t(pixelFormat), drawCursor);
    setName("sam");
}

PembleActor::~PembleActor() = default;

void PembleActor::init() { Thread::setCurrentPthreadPriority(ThreadPriorities::screenRLEThread()); }

void PembleActor::quit()
{
    m_pimpl->restart();
    emit(ActorLib::kQuit);
}

void PembleActor::handleMessage(ActorLib::Message* message)
{
    ZEL_ASSERT(message->code == Zel2Pipeline::kFrame);
    auto* buffer = ActorLib::safe_cast<CompressedCaptureBuffer>(message);
    ZEL_ASSERT(buffer != nullptr);
    bool coded = false;
    // However coding ends, the buffer moves on: coded to the handler, else home.
    ScopeExit passOn([&] {
        emit(coded ? Zel2Pipeline::kCodedFrame : Zel2Pipeline::kUncodedFrame,
             ActorLib::unique_ptr<CompressedCaptureBuffer>(buffer));
    });
    coded = m_pimpl->codeFrame(buffer);
}

} // namespace ZELCapture
