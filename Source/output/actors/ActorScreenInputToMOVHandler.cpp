#include "output/actors/ActorScreenInputToMOVHandler.h"

#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"

namespace ZELCapture {

namespace {
constexpr int kBufferCount = 2;
}

ActorScreenInputToMOVHandler::ActorScreenInputToMOVHandler(ScreenCapture* screenCapture,
                                                           CursorCapture* cursorCapture, tagZELRect rect,
                                                           unsigned fps, uint32_t pixelFormat,
                                                           unsigned bytesPerPixel, bool burnInCursor)
    : ActorScreenInput<CaptureActor, HandlerActorCaptureBuffer>(screenCapture, cursorCapture, rect, fps,
                                                                pixelFormat, bytesPerPixel, kBufferCount,
                                                                burnInCursor),
      m_buffers(nullptr)
{
    // The slots take the grabber's area; the pixel format the builder gives
    // the input is the grabber's own.
    const tagZELRect area = screenCapture->getArea();
    tagZELImageFormat format{static_cast<uint32_t>(area.width), static_cast<uint32_t>(area.height), pixelFormat, 4};
    const unsigned char flags =
        CaptureBuffer::kWithFrame | (cursorCapture ? CaptureBuffer::kWithCursor : 0);
    m_buffers = new CaptureBufferArray(&format, kBufferCount, flags);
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
    for (int i = 0; i < kBufferCount; ++i) {
        ActorLib::TypedMessage<CaptureBuffer> message(ScreenPipeline::kBufferFree,
                                                      ActorLib::unique_ptr<CaptureBuffer>(m_buffers->at(i)));
        capture->receive(&message);
    }
}

} // namespace ZELCapture
