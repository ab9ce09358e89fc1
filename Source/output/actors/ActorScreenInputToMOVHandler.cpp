#include "output/actors/ActorScreenInputToMOVHandler.h"

#include <algorithm>

#include "core/foundation/Settings.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"

namespace ZELCapture {

namespace {

// Slots in the ring: one with the handler, the others free to capture into
// while an encode takes longer than a period. Four absorb an encode of three
// periods without a dropped tick.
constexpr int kDefaultBufferCount = 4;
constexpr int kMinBufferCount = 2;
constexpr int kMaxBufferCount = 16;

int ringSlots()
{
    return std::clamp(Settings::instance()->value("screenCaptureBufferCount", kDefaultBufferCount), kMinBufferCount,
                      kMaxBufferCount);
}

} // namespace

ActorScreenInputToMOVHandler::ActorScreenInputToMOVHandler(ScreenCapture* screenCapture,
                                                           CursorCapture* cursorCapture, tagZELRect rect,
                                                           unsigned fps, uint32_t pixelFormat,
                                                           unsigned bytesPerPixel, bool burnInCursor)
    : ActorScreenInput<CaptureActor, HandlerActorCaptureBuffer>(screenCapture, cursorCapture, rect, fps,
                                                                pixelFormat, bytesPerPixel, ringSlots(),
                                                                burnInCursor),
      m_buffers(nullptr)
{
    // The slots take the grabber's area; the pixel format the builder gives
    // the input is the grabber's own.
    const tagZELRect area = screenCapture->getArea();
    tagZELImageFormat format{static_cast<uint32_t>(area.width), static_cast<uint32_t>(area.height), pixelFormat, 4};
    const unsigned char flags =
        CaptureBuffer::kWithFrame | (cursorCapture ? CaptureBuffer::kWithCursor : 0);
    m_buffers = new CaptureBufferArray(&format, bufferCount(), flags);
    m_buffers->retain();
}

ActorScreenInputToMOVHandler::~ActorScreenInputToMOVHandler()
{
    endPipeline();
    m_buffers->release();
}

void ActorScreenInputToMOVHandler::setCaptureHandler(VideoCaptureHandler* handler)
{
    handlerActor()->setCaptureHandler(handler);
}

std::string ActorScreenInputToMOVHandler::name() const
{
    return "ActorScreenInputToMOVHandler";
}

void ActorScreenInputToMOVHandler::connectProcessingActors(ActorLib::Actor* from, int fromCode,
                                                           ActorLib::Actor* to, int toCode)
{
    from->addListener(fromCode, to, toCode);
    from->addListener(ActorLib::kQuit, to, ActorLib::kQuit);
}

void ActorScreenInputToMOVHandler::sendBuffers(CaptureActor* capture)
{
    // The ring keeps owning its slots; they only circulate.
    for (int i = 0; i < bufferCount(); ++i) {
        ActorLib::TypedMessage<CaptureBuffer> message(ScreenPipeline::kBufferFree,
                                                      ActorLib::unique_ptr<CaptureBuffer>(m_buffers->at(i)));
        capture->receive(&message);
    }
}

} // namespace ZELCapture
