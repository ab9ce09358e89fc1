#include "output/actors/HandlerActorUnifiedBuffers.h"

#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

HandlerActorUnifiedBuffers::HandlerActorUnifiedBuffers(VideoEventIssuer* issuer)
    : HandlerActorBase<CompressedVideoCaptureHandler>(issuer)
{
}

void HandlerActorUnifiedBuffers::handleMessage(ActorLib::Message* message)
{
    deliverAndSendHome<CompressedCaptureBuffer>(message, [this](CompressedCaptureBuffer* compressed) {
        emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CompressedCaptureBuffer>(compressed));
    });
}

} // namespace ZELCapture
