#include "output/actors/ActorScreenInputToDeltaRLEZlib.h"

#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "output/karv/DeltaRLE.h"
#include "output/karv/KARVPipelineCodes.h"
#include "output/karv/RLEActor.h"
#include "output/karv/ZLibSystemActor.h"

namespace ZELCapture {

namespace {

constexpr int kBufferCount = 2;

// Checked before the template builds its actors, so a refused input starts nothing.
tagZELRect checkedRect(ScreenCapture* screenCapture, tagZELRect rect, uint32_t pixelFormat, unsigned bytesPerPixel)
{
    unsigned mask = 0;
    if (!DeltaRLE::maskForPixelFormat(pixelFormat, &mask) || bytesPerPixel != 4)
        throw ZELException("The KARV stream takes 4-byte pixels of format 32 or 'BGRA'.");
    const tagZELImageFormat grabbed = screenCapture->getFormat();
    if (grabbed.pixelFormat != pixelFormat || grabbed.bytesPerPixel != bytesPerPixel)
        throw ZELException("The screen grabber fills another pixel format than the KARV stream states.");
    if (rect.width <= 0 || rect.height <= 0 || grabbed.width != unsigned(rect.width) ||
        grabbed.height != unsigned(rect.height))
        throw ZELException("The screen grabber's area differs from the KARV stream's size.");
    return rect;
}

} // namespace

struct ActorScreenInputToDeltaRLEZlib::Impl {
    std::unique_ptr<RLEActor> rle;
    std::unique_ptr<ZLibSystemActor> pool;
    CaptureBufferArray* buffers = nullptr;
};

ActorScreenInputToDeltaRLEZlib::ActorScreenInputToDeltaRLEZlib(ScreenCapture* screenCapture,
                                                               CursorCapture* cursorCapture, tagZELRect rect,
                                                               unsigned fps, long keyFrameRate, float dataThreshold,
                                                               uint32_t pixelFormat, unsigned bytesPerPixel,
                                                               bool burnInCursor, int workerCount)
    : ActorScreenInput<CaptureActor, HandlerActor>(screenCapture, cursorCapture,
                                                    checkedRect(screenCapture, rect, pixelFormat, bytesPerPixel), fps,
                                                    pixelFormat, bytesPerPixel, kBufferCount, burnInCursor),
      m_impl(std::make_unique<Impl>())
{
    tagZELImageFormat streamFormat{unsigned(rect.width), unsigned(rect.height), pixelFormat, bytesPerPixel};
    m_impl->rle = std::make_unique<RLEActor>(&streamFormat, keyFrameRate, dataThreshold);
    m_impl->pool = std::make_unique<ZLibSystemActor>(workerCount);
    const tagZELImageFormat grabbed = screenCapture->getFormat();
    tagZELImageFormat slotFormat{grabbed.width, grabbed.height, grabbed.pixelFormat, 4};
    const unsigned char flags = CaptureBuffer::kWithFrame | (cursorCapture ? CaptureBuffer::kWithCursor : 0);
    m_impl->buffers = new CaptureBufferArray(&slotFormat, kBufferCount, flags);
    m_impl->buffers->retain();
}

ActorScreenInputToDeltaRLEZlib::~ActorScreenInputToDeltaRLEZlib()
{
    endPipeline();
    m_impl->rle.reset();
    m_impl->pool.reset();
    m_impl->buffers->release();
}

void ActorScreenInputToDeltaRLEZlib::setCaptureHandler(CompressedVideoCaptureHandler* handler)
{
    handlerActor()->setCaptureHandler(handler);
}

std::string ActorScreenInputToDeltaRLEZlib::name() const
{
    return "ActorScreenInputToDeltaRLEZlib";
}

void ActorScreenInputToDeltaRLEZlib::connectProcessingActors(ActorLib::Actor* from, int fromCode,
                                                             ActorLib::Actor* to, int toCode)
{
    using namespace KARVPipeline;
    RLEActor* rle = m_impl->rle.get();
    ZLibSystemActor* pool = m_impl->pool.get();
    from->addListener(fromCode, rle, kFrame);
    from->addListener(ActorLib::kQuit, rle, ActorLib::kQuit);
    rle->addListener(kFrameEnd, pool, kWorkerFrameEnd);
    rle->addListener(kRect, pool, kWorkerRect);
    rle->addListener(ActorLib::kQuit, pool, kEndWorkers);
    pool->addListener(kFinishedFrame, to, toCode);
    pool->addListener(ActorLib::kQuit, to, ActorLib::kQuit);
    auto onFailure = [this](std::string const& what) { failed(what); };
    rle->setFailureObserver(onFailure);
    pool->setFailureObserver(onFailure);
    pool->setWorkerFailureObserver(onFailure);
}

void ActorScreenInputToDeltaRLEZlib::startProcessingActors()
{
    m_impl->rle->start();
    m_impl->pool->start(); // its start hook starts the workers
}

void ActorScreenInputToDeltaRLEZlib::joinProcessingActors()
{
    m_impl->rle->join();
    m_impl->pool->join(); // its join hook joins the workers
}

void ActorScreenInputToDeltaRLEZlib::sendBuffers(CaptureActor* capture)
{
    // The array keeps owning its slots; they only circulate.
    for (int i = 0; i < kBufferCount; ++i) {
        ActorLib::TypedMessage<CaptureBuffer> message(ScreenPipeline::kBufferFree,
                                                      ActorLib::unique_ptr<CaptureBuffer>(m_impl->buffers->at(i)));
        capture->receive(&message);
    }
}

} // namespace ZELCapture
