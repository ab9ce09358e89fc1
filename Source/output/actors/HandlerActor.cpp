#include "output/actors/HandlerActor.h"

#include "core/images/CaptureBuffer.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

HandlerActor::HandlerActor(VideoEventIssuer* issuer) : HandlerActorBase<CompressedVideoCaptureHandler>(issuer) {}

void HandlerActor::handleMessage(ActorLib::Message* message)
{
    ZEL_ASSERT(message->code == ScreenPipeline::kFrameToWrite);
    CompressedCaptureBuffer* compressed = ActorLib::safe_cast<CompressedCaptureBuffer>(message);
    ZEL_ASSERT(compressed != nullptr);
    auto sendSlotHome = [this, compressed] {
        CaptureBuffer* slot = compressed->m_buffer;
        compressed->m_buffer = nullptr; // the slot is the input's: only the encoded part goes
        delete compressed;
        if (slot != nullptr)
            emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CaptureBuffer>(slot));
    };
    try {
        if (deliverFrames())
            m_captureHandler->videoEvent(m_issuer, compressed);
    } catch (...) {
        sendSlotHome();
        throw;
    }
    sendSlotHome();
}

} // namespace ZELCapture
