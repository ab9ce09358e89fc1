// The handler actor of the zel2 route: hands each encoded frame to the sink
// and sends the whole compressed buffer (slot and data) back for re-use.
#pragma once

#include "ZELCapture/CaptureHandler.h"
#include "output/actors/HandlerActorBase.h"

namespace ZELCapture {

class HandlerActorUnifiedBuffers : public HandlerActorBase<CompressedVideoCaptureHandler> {
public:
    explicit HandlerActorUnifiedBuffers(VideoEventIssuer* issuer);
    ~HandlerActorUnifiedBuffers() override = default;

protected:
    void handleMessage(ActorLib::Message* message) override;
};

} // namespace ZELCapture
