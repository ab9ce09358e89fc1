// What the three handler actors ("handler") share: the issuer they report
// frames as, their sink, and the switch that stops frames reaching the sink
// once the input has failed. They end their chain: quit passes nothing on,
// and they keep the library's priority.
#pragma once

#include <atomic>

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

    VideoEventIssuer* m_issuer;
    Sink* m_captureHandler;

private:
    std::atomic<bool> m_dropFrames{false};
};

} // namespace ZELCapture
