#include "output/actors/HandlerActor.h"

#include "core/images/CaptureBuffer.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

HandlerActor::HandlerActor(VideoEventIssuer* issuer) : HandlerActorBase<CompressedVideoCaptureHandler>(issuer) {}

void HandlerActor::handleMessage(ActorLib::Message* message)
{
    deliverAndSendHome<CompressedCaptureBuffer>(message, [this](CompressedCaptureBuffer* compressed) {
        CaptureBuffer* slot = compressed->m_buffer;
        compressed->m_buffer = nullptr; // the slot is the input's: only the encoded part goes
        delete compressed;
        if (slot != nullptr)
            emit(ScreenPipeline::kBufferWritten, ActorLib::unique_ptr<CaptureBuffer>(slot));
    });
}

} // namespace ZELCapture
