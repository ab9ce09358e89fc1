// The handler actor of the KARV route: hands each encoded frame to the sink,
// frees the encoded data and sends the capture slot back.
#pragma once

#include "ZELCapture/CaptureHandler.h"
#include "output/actors/HandlerActorBase.h"

namespace ZELCapture {

class HandlerActor : public HandlerActorBase<CompressedVideoCaptureHandler> {
public:
    explicit HandlerActor(VideoEventIssuer* issuer);
    ~HandlerActor() override = default;

protected:
    void handleMessage(ActorLib::Message* message) override;
};

} // namespace ZELCapture
