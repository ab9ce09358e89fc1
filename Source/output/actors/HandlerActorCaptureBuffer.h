// The handler actor of the QuickTime route: hands each captured slot to the
// sink's videoEvent on the "handler" thread and sends the slot back.
#pragma once

#include "ZELCapture/CaptureHandler.h"
#include "output/actors/HandlerActorBase.h"

namespace ZELCapture {

class HandlerActorCaptureBuffer : public HandlerActorBase<VideoCaptureHandler> {
public:
    explicit HandlerActorCaptureBuffer(VideoEventIssuer* issuer);
    ~HandlerActorCaptureBuffer() override = default;

protected:
    void handleMessage(ActorLib::Message* message) override;
};

} // namespace ZELCapture
