#include "output/actors/HandlerActorUnifiedBuffers.h"

#include "core/foundation/ZELAssert.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

HandlerActorUnifiedBuffers::HandlerActorUnifiedBuffers(VideoEventIssuer* issuer)
    : HandlerActorBase<CompressedVideoCaptureHandler>(issuer)
{
}

void HandlerActorUnifiedBuffers::handleMessage(ActorLib::Message* message)
{
    ZEL_ASSERT(message->code == ScreenPipeline::kFrameToWrite);
    CompressedCaptureBuffer* compressed = ActorLib::safe_cast<CompressedCaptureBuffer>(message);
    ZEL_ASSERT(compressed != nullptr);
    try {
        if (deliverFrames())
            m_captureHandler->videoEvent(m_issuer, compressed);
    } catch (...) {
        emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CompressedCaptureBuffer>(compressed));
        throw;
    }
    emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CompressedCaptureBuffer>(compressed));
}

} // namespace ZELCapture
