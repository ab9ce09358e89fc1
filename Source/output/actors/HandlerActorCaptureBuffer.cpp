#include "output/actors/HandlerActorCaptureBuffer.h"

#include "core/images/CaptureBuffer.h"
#include "output/actors/ActorScreenInputCodes.h"

namespace ZELCapture {

HandlerActorCaptureBuffer::HandlerActorCaptureBuffer(VideoEventIssuer* issuer)
    : HandlerActorBase<VideoCaptureHandler>(issuer)
{
}

void HandlerActorCaptureBuffer::handleMessage(ActorLib::Message* message)
{
    deliverAndSendHome<CaptureBuffer>(message, [this](CaptureBuffer* buffer) {
        emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CaptureBuffer>(buffer));
    });
}

} // namespace ZELCapture
