#include "output/actors/HandlerActorCaptureBuffer.h"

#include "core/images/CaptureBuffer.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/ActorScreenInputCodes.h"

namespace ZELCapture {

HandlerActorCaptureBuffer::HandlerActorCaptureBuffer(VideoEventIssuer* issuer)
    : HandlerActorBase<VideoCaptureHandler>(issuer)
{
}

void HandlerActorCaptureBuffer::handleMessage(ActorLib::Message* message)
{
    ZEL_ASSERT(message->code == ScreenPipeline::kFrameToWrite);
    CaptureBuffer* buffer = ActorLib::safe_cast<CaptureBuffer>(message);
    ZEL_ASSERT(buffer != nullptr);
    try {
        if (deliverFrames())
            m_captureHandler->videoEvent(m_issuer, buffer);
    } catch (...) {
        // The slot goes home even when the sink fails, or a pause would wait for it forever.
        emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CaptureBuffer>(buffer));
        throw;
    }
    emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CaptureBuffer>(buffer));
}

} // namespace ZELCapture
