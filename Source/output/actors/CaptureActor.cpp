#include "output/actors/CaptureActor.h"

#include "core/images/CaptureBuffer.h"
#include "output/actors/ActorScreenInputCodes.h"

namespace ZELCapture {

CaptureActor::CaptureActor(ScreenCapture* screenCapture, CursorCapture* cursorCapture, double fps, int bufferCount,
                           bool burnInCursor)
    : GenericCaptureActor<CaptureBuffer>(screenCapture, cursorCapture, fps, bufferCount, burnInCursor)
{
}

void CaptureActor::doCapture(int periods)
{
    CaptureBuffer* buffer = takeFreeBuffer();
    try {
        captureInto(buffer, periods);
    } catch (...) {
        returnUnfilled(buffer); // a failed grab must not cost the pipeline a buffer
        throw;
    }
    emit(ScreenPipeline::kCapturedFrame, ActorLib::unique_ptr<CaptureBuffer>(buffer));
}

} // namespace ZELCapture
