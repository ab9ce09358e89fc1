#include "output/actors/ActorScreenInputToPembleHandler.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <new>

#include "codec/VeskH263.h"
#include "core/images/CaptureBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/zel2/PembleActor.h"
#include "output/zel2/Zel2PipelineCodes.h"

namespace ZELCapture {

namespace {

constexpr int kBufferCount = 2;
constexpr long kKeyFrameRate = 90;

// Checked before the template builds its actors, so a refused input starts nothing.
tagZELRect checkedRect(ScreenCapture* screenCapture, tagZELRect rect, uint32_t pixelFormat, unsigned bytesPerPixel)
{
    if ((pixelFormat != kZELPixelFormatBGRA && pixelFormat != kZELPixelFormatRGBA) || bytesPerPixel != 4)
        throw ZELException("The zel2 route takes 4-byte pixels of format 'BGRA' or 'RGBA'.");
    const tagZELImageFormat grabbed = screenCapture->getFormat();
    if (grabbed.pixelFormat != pixelFormat || grabbed.bytesPerPixel != bytesPerPixel)
        throw ZELException("The screen grabber fills another pixel format than the zel2 route states.");
    if (rect.width <= 0 || rect.height <= 0 || grabbed.width != unsigned(rect.width) ||
        grabbed.height != unsigned(rect.height))
        throw ZELException("The screen grabber's area differs from the zel2 route's size.");
    if (ActorScreenInputToPembleHandler::bufferCapacity(grabbed.width, grabbed.height) > UINT32_MAX)
        throw ZELException("The area is too large for a zel2 frame.");
    return rect;
}

} // namespace

struct ActorScreenInputToPembleHandler::Impl {
    ~Impl()
    {
        for (CompressedCaptureBuffer* buffer : buffers)
            delete buffer;
        actor.reset();
    }
    std::unique_ptr<PembleActor> actor;
    std::list<CompressedCaptureBuffer*> buffers; // in creation order
};

size_t ActorScreenInputToPembleHandler::bufferCapacity(unsigned width, unsigned height)
{
    return std::max(size_t(width) * size_t(height) * 4, VeskH263::requiredEncodeBufferSize(int(width), int(height)));
}

ActorScreenInputToPembleHandler::ActorScreenInputToPembleHandler(ScreenCapture* screenCapture,
                                                                 CursorCapture* cursorCapture, tagZELRect rect,
                                                                 unsigned fps, uint32_t pixelFormat,
                                                                 unsigned bytesPerPixel, bool drawCursor)
    : ActorScreenInput<CaptureActorUnifiedBuffers, HandlerActorUnifiedBuffers>(
          screenCapture, cursorCapture, checkedRect(screenCapture, rect, pixelFormat, bytesPerPixel), fps,
          pixelFormat, bytesPerPixel, kBufferCount, false),
      m_impl(std::make_unique<Impl>())
{
    const tagZELImageFormat grabbed = screenCapture->getFormat();
    tagZELImageFormat slotFormat{grabbed.width, grabbed.height, grabbed.pixelFormat, 4};
    const unsigned char flags = CaptureBuffer::kWithFrame | (cursorCapture ? CaptureBuffer::kWithCursor : 0);
    const size_t capacity = bufferCapacity(grabbed.width, grabbed.height);
    for (int i = 0; i < kBufferCount; ++i) {
        auto* data = static_cast<unsigned char*>(std::malloc(capacity));
        if (data == nullptr)
            throw std::bad_alloc();
        CaptureBuffer* slot = nullptr;
        try {
            slot = new CaptureBuffer(&slotFormat, flags);
            m_impl->buffers.push_back(new CompressedCaptureBuffer(slot, uint32_t(capacity), 0, data, false));
        } catch (...) {
            delete slot;
            std::free(data);
            throw;
        }
    }
    tagZELImageFormat streamFormat{unsigned(rect.width), unsigned(rect.height), pixelFormat, bytesPerPixel};
    m_impl->actor = std::make_unique<PembleActor>(&streamFormat, kKeyFrameRate, screenCapture->isFlipped(),
                                                  int(grabbed.pixelFormat), drawCursor);
}

ActorScreenInputToPembleHandler::~ActorScreenInputToPembleHandler()
{
    endPipeline();
    m_impl.reset();
}

void ActorScreenInputToPembleHandler::setCaptureHandler(CompressedVideoCaptureHandler* handler)
{
    handlerActor()->setCaptureHandler(handler);
}

std::string ActorScreenInputToPembleHandler::name() const { return "ActorScreenInputToPembleHandler"; }

void ActorScreenInputToPembleHandler::connectProcessingActors(ActorLib::Actor* from, int fromCode, ActorLib::Actor* to,
                                                              int toCode)
{
    using namespace Zel2Pipeline;
    PembleActor* sam = m_impl->actor.get();
    from->addListener(fromCode, sam, kFrame);
    from->addListener(ActorLib::kQuit, sam, ActorLib::kQuit);
    sam->addListener(kCodedFrame, to, toCode);
    sam->addListener(ActorLib::kQuit, to, ActorLib::kQuit);
    sam->addListener(kUncodedFrame, from, ScreenPipeline::kBufferFree);
    sam->setFailureObserver([this](std::string const& what) { failed(what); });
}

void ActorScreenInputToPembleHandler::startProcessingActors() { m_impl->actor->start(); }

void ActorScreenInputToPembleHandler::joinProcessingActors() { m_impl->actor->join(); }

void ActorScreenInputToPembleHandler::sendBuffers(CaptureActorUnifiedBuffers* capture)
{
    // The list keeps owning the buffers; they only circulate.
    for (CompressedCaptureBuffer* buffer : m_impl->buffers) {
        ActorLib::TypedMessage<CompressedCaptureBuffer> message(
            ScreenPipeline::kBufferFree, ActorLib::unique_ptr<CompressedCaptureBuffer>(buffer));
        capture->receive(&message);
    }
}

} // namespace ZELCapture
