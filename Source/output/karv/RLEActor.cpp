#include "output/karv/RLEActor.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <boost/make_shared.hpp>

#include "core/foundation/Thread.h"
#include "core/foundation/ThreadPriorities.h"
#include "core/foundation/ZELAssert.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/images/ZELImage.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/DeltaRLE.h"
#include "output/karv/DirtyRectUtil.h"
#include "output/karv/KARVPipelineCodes.h"
#include "output/karv/KeyFrameDeterminer.h"

namespace ZELCapture {

namespace {

unsigned pixelMaskForFormat(uint32_t pixelFormat)
{
    unsigned mask = 0;
    const bool known = DeltaRLE::maskForPixelFormat(pixelFormat, &mask);
    ZEL_ASSERT(known);
    return mask;
}

int clampedRate(long rate)
{
    return rate > INT_MAX ? INT_MAX : rate < INT_MIN ? INT_MIN : int(rate);
}

} // namespace

struct RLEActor::Impl {
    Impl(tagZELImageFormat* format, long keyFrameRate, float dataThreshold)
        : reference(format),
          keyFrameRate(clampedRate(keyFrameRate)),
          dataThreshold(dataThreshold),
          policy(this->keyFrameRate, dataThreshold, int(format->width), int(format->height))
    {
    }
    // A new recording starts from nothing: its first frame is a key frame.
    void restart()
    {
        std::memset(reference.m_data, 0, reference.byteCount());
        policy = DataThresholdKeyFrameDeterminer(keyFrameRate, dataThreshold, int(reference.m_width),
                                                 int(reference.m_height));
    }
    ZELImage reference;
    int keyFrameRate;
    float dataThreshold;
    DataThresholdKeyFrameDeterminer policy;
};

RLEActor::RLEActor(tagZELImageFormat* format, long keyFrameRate, float dataThreshold)
    : m_impl(std::make_unique<Impl>(format, keyFrameRate, dataThreshold))
{
    setName("rle");
}

RLEActor::~RLEActor() = default;

void RLEActor::init()
{
    Thread::setCurrentPthreadPriority(ThreadPriorities::screenRLEThread());
}

void RLEActor::quit()
{
    m_impl->restart();
    emit(ActorLib::kQuit);
}

void RLEActor::handleMessage(ActorLib::Message* message)
{
    ZEL_ASSERT(message->code == KARVPipeline::kFrame);
    codeFrame(message);
}

void RLEActor::codeFrame(ActorLib::Message* message)
{
    CaptureBuffer* slot = ActorLib::safe_cast<CaptureBuffer>(message);
    ZEL_ASSERT(slot != nullptr && slot->m_frame != nullptr);
    FrameBuffer* frame = slot->m_frame;
    ZELImage& reference = m_impl->reference;
    ZEL_ASSERT(frame->m_width == reference.m_width && frame->m_height == reference.m_height &&
               frame->m_bytesPerPixel == reference.m_bytesPerPixel);
    const unsigned mask = pixelMaskForFormat(reference.m_pixelFormat);
    const int width = int(frame->m_width);
    const int height = int(frame->m_height);

    DirtyRectUtil::DirtyRects rects = frame->getDirtyRects();
    const std::vector<CGRect>* px = rects.get();
    ZEL_ASSERT(px != 0);
    // The sample and the decoder read the frame's own list: it must hold what is coded.
    DirtyRectUtil::DirtyRects inside = DirtyRectUtil::insideImage(rects, width, height);
    if (inside.get() != rects.get()) {
        frame->setDirtyRects(inside);
        rects = inside;
    }

    const bool key = m_impl->policy.nextFrameIsKeyFrame(rects);
    const unsigned char* previous = reference.m_data;
    const unsigned char* source = frame->m_data;
    if (key) {
        DirtyRectUtil::consolidateFrame(frame, rects, &reference);
        rects = boost::make_shared<std::vector<CGRect>>(1, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
        source = reference.m_data;
        previous = nullptr;
    }

    int64_t total = 0;
    const int stored = DeltaRLE::storedBytes32(mask);
    for (CGRect const& rect : *rects) {
        const DirtyRectUtil::PixelRect r = DirtyRectUtil::pixelRect(rect);
        // Sized by the worst stream of the rectangle, never by the image: a
        // narrow area's stream outgrows its pixels.
        const size_t capacity = DeltaRLE::maxCompressedSize(r.width, r.height, stored);
        ZEL_ASSERT(capacity <= UINT32_MAX);
        auto* data = static_cast<unsigned char*>(std::malloc(capacity));
        if (data == nullptr)
            throw std::bad_alloc();
        const size_t n = DeltaRLE::compress32(previous, source, width, height, r.x, r.y, r.width, r.height, data, mask);
        total += int64_t(n);
        emit(KARVPipeline::kRect, ActorLib::unique_ptr<CompressedCaptureBuffer>(new CompressedCaptureBuffer(
                                      nullptr, uint32_t(capacity), uint32_t(n), data, key)));
    }
    if (!key)
        DirtyRectUtil::consolidateFrame(frame, rects, &reference);
    m_impl->policy.encodedFrame(key, total);
    emit(KARVPipeline::kFrameEnd,
         ActorLib::unique_ptr<CompressedCaptureBuffer>(new CompressedCaptureBuffer(slot, 0, 0, nullptr, key)));
}

} // namespace ZELCapture
