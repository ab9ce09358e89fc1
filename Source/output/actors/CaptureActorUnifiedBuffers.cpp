#include "output/actors/CaptureActorUnifiedBuffers.h"

#include "core/images/CaptureBuffer.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

CaptureActorUnifiedBuffers::CaptureActorUnifiedBuffers(ScreenCapture* screenCapture, CursorCapture* cursorCapture,
                                                       double fps, int bufferCount, bool burnInCursor)
    : GenericCaptureActor<CompressedCaptureBuffer>(screenCapture, cursorCapture, fps, bufferCount, burnInCursor)
{
}

void CaptureActorUnifiedBuffers::doCapture(int periods)
{
    CompressedCaptureBuffer* buffer = takeFreeBuffer();
    try {
        captureInto(buffer->m_buffer, periods);
    } catch (...) {
        returnUnfilled(buffer);
        throw;
    }
    emit(ScreenPipeline::kCapturedFrame, ActorLib::unique_ptr<CompressedCaptureBuffer>(buffer));
}

} // namespace ZELCapture
