// What the three handler actors ("handler") share: the issuer they report
// frames as, their sink, and the switch that stops frames reaching the sink
// once the input has failed. They end their chain: quit passes nothing on,
// and they keep the library's priority.
#pragma once

#include <atomic>

#include "core/foundation/ScopeExit.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class VideoEventIssuer;

template <class Sink>
class HandlerActorBase : public ActorLib::SimpleActor {
public:
    // `issuer` (the screen input) must outlive the actor.
    explicit HandlerActorBase(VideoEventIssuer* issuer) : m_issuer(issuer), m_captureHandler(nullptr)
    {
        setName("handler");
    }
    ~HandlerActorBase() override = default;

    // Not retained; set before frames flow, on the set-up thread.
    void setCaptureHandler(Sink* sink) { m_captureHandler = sink; }
    Sink* captureHandler() const { return m_captureHandler; }

    // Any thread: from now on frames go straight back to the capture actor
    // without reaching the sink (the input failed and its handlers are stopping).
    void dropFrames() { m_dropFrames.store(true); }

protected:
    void quit() override {}
    void init() override {}
    bool deliverFrames() const { return !m_dropFrames.load() && m_captureHandler != nullptr; }
    // Hands the frame of a kFrameToWrite message to the sink unless frames
    // are dropped, then `sendHome(frame)` sends it back to the capture actor:
    // also when the sink throws (its exception goes on), or a pause would wait
    // for the slot forever. Another code or payload is a broken invariant.
    template <class Frame, class SendHome>
    void deliverAndSendHome(ActorLib::Message* message, SendHome sendHome)
    {
        ZEL_ASSERT(message->code == ScreenPipeline::kFrameToWrite);
        Frame* frame = ActorLib::safe_cast<Frame>(message);
        ZEL_ASSERT(frame != nullptr);
        ScopeExit home([&sendHome, frame] { sendHome(frame); });
        if (deliverFrames())
            m_captureHandler->videoEvent(m_issuer, frame);
    }

    VideoEventIssuer* m_issuer;
    Sink* m_captureHandler;

private:
    std::atomic<bool> m_dropFrames{false};
};

} // namespace ZELCapture
