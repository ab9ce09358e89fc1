// The screen input of every actor route: owns the screen timer, the cursor
// timer, the capture actor C, the cursor-capture actor, the handler actor H
// and the receiver of pause acknowledgements; wires them at prepare and
// drives them from the Recorder's calls. A derived route adds its processing
// actors between capture (code 2) and handler (code 4).
//
// The MediaInput operations run on the Recorder's thread and touch the actors
// only through receive, start and join. pauseCapture blocks until every buffer
// is back with the capture actor. A failure on a pipeline thread puts the
// input in state 4 and notifies its observers on that thread; from then on
// pause, unpause and stop change nothing (stop still ends the threads).
#pragma once

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <string>

#include "ZELCapture/CaptureHandler.h"
#include "ZELCapture/CaptureState.h"
#include "ZELCapture/MediaInput.h"
#include "ZELCapture/VideoEventIssuer.h"
#include "ZELCapture/ZELException.h"
#include "core/screen/ScreenCapture.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CursorCaptureActor.h"
#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class CursorCapture;

template <class C, class H>
class ActorScreenInput : public MediaInput, public VideoEventIssuer {
public:
    // `screenCapture` is required, `cursorCapture` may be null (no cursor
    // thread then); both are retained by the actors. Only the rectangle's size
    // is kept. `fps` must be 1 to 1000 (ZELException otherwise).
    ActorScreenInput(ScreenCapture* screenCapture, CursorCapture* cursorCapture, tagZELRect rect, unsigned fps,
                     uint32_t pixelFormat, unsigned bytesPerPixel, int bufferCount, bool burnInCursor);
    ~ActorScreenInput() override;

    void prepareCapture() override;
    void startCapture() override;
    void pauseCapture() override;
    void unpauseCapture() override;
    void stopCapture() override;
    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override;
    int state() const override { return m_impl->state.load(); }

    // Called once in prepareCapture: wire `fromCode` of `from` through the
    // route's actors so each frame reaches `to` as `toCode`, and 'quit' along.
    virtual void connectProcessingActors(ActorLib::Actor* from, int fromCode, ActorLib::Actor* to, int toCode) = 0;
    // Right after startProcessingActors: one code 0 message per buffer, through receive.
    virtual void sendBuffers(C* capture) = 0;
    // After the template's own actors have started.
    virtual void startProcessingActors() = 0;
    // At the end of stopCapture.
    virtual void joinProcessingActors() = 0;

    bool isFlipped() override { return m_impl->flipped; }
    tagZELRect getRect() override { return ZELRectCreate(0, 0, static_cast<int>(m_impl->width), static_cast<int>(m_impl->height)); }
    unsigned int getFrameRate() override { return m_impl->fps; }
    uint32_t getPixelFormat() override { return m_impl->pixelFormat; }
    unsigned int getBytesPerPixel() override { return m_impl->bytesPerPixel; }

protected:
    C* captureActor() const { return m_impl->captureActor.get(); }
    H* handlerActor() const { return m_impl->handlerActor.get(); }
    // How many buffers the route hands the capture actor.
    int bufferCount() const { return m_impl->bufferCount; }
    // Ends every thread of the pipeline if it runs; derived destructors call
    // it before they free what the actors use.
    void endPipeline();
    // A failure on a pipeline thread (that thread calls it).
    void failed(std::string const& what);

private:
    static void send(ActorLib::MessageReceiver* target, int code)
    {
        ActorLib::Message message(nullptr, code);
        target->receive(&message);
    }
    void joinPipeline();
    // Ends the segment and waits until every buffer is home; false when the input failed meanwhile.
    bool drain();

    static constexpr int kFailed = ActorLib::fourcc("fail");

    struct Impl {
        std::unique_ptr<ActorLib::Timer> screenTimer;
        std::unique_ptr<ActorLib::Timer> cursorTimer;
        std::unique_ptr<C> captureActor;
        std::unique_ptr<H> handlerActor;
        std::unique_ptr<CursorCaptureActor> cursorActor;
        unsigned width = 0;
        unsigned height = 0;
        uint32_t pixelFormat = 0;
        unsigned bytesPerPixel = 0;
        std::atomic<int> state{Stopped};
        ActorLib::Receiver receiver;
        bool flipped = false;
        unsigned fps = 0;
        int bufferCount = 0;
        bool running = false; // threads started and not yet joined (Recorder's thread)
        std::atomic<bool> failed{false};
    };
    std::unique_ptr<Impl> m_impl;
};

template <class C, class H>
ActorScreenInput<C, H>::ActorScreenInput(ScreenCapture* screenCapture, CursorCapture* cursorCapture,
                                         tagZELRect rect, unsigned fps, uint32_t pixelFormat,
                                         unsigned bytesPerPixel, int bufferCount, bool burnInCursor)
    : m_impl(std::make_unique<Impl>())
{
    // 0 would make the period infinite, above 1000 it truncates to under a millisecond.
    if (fps == 0 || fps > 1000)
        throw ZELException("The screen capture rate must be 1 to 1000 frames per second.");
    Impl& m = *m_impl;
    m.width = static_cast<unsigned>(rect.width);
    m.height = static_cast<unsigned>(rect.height);
    m.pixelFormat = pixelFormat;
    m.bytesPerPixel = bytesPerPixel;
    m.fps = fps;
    m.bufferCount = bufferCount;
    const int period = static_cast<int>(1000000.0 / static_cast<double>(fps));
    m.screenTimer.reset(ActorLib::Timer::createWithMicroseconds(period));
    m.screenTimer->setName("screenTimer");
    m.captureActor = std::make_unique<C>(screenCapture, cursorCapture, static_cast<double>(fps), bufferCount,
                                         burnInCursor);
    m.handlerActor = std::make_unique<H>(static_cast<VideoEventIssuer*>(this));
    if (cursorCapture) {
        m.cursorActor = std::make_unique<CursorCaptureActor>(cursorCapture);
        m.cursorTimer.reset(ActorLib::Timer::createWithMicroseconds(period));
        m.cursorTimer->setName("cursorTimer");
    }
    m.flipped = screenCapture->isFlipped();
}

template <class C, class H>
ActorScreenInput<C, H>::~ActorScreenInput()
{
    endPipeline();
    Impl& m = *m_impl;
    m.screenTimer.reset();
    m.captureActor.reset();
    m.handlerActor.reset();
    m.cursorActor.reset();
    m.cursorTimer.reset();
}

template <class C, class H>
void ActorScreenInput<C, H>::prepareCapture()
{
    using namespace ScreenPipeline;
    Impl& m = *m_impl;
    if (m.state.load() != Stopped || m.running)
        return;
    C* capture = m.captureActor.get();
    H* handler = m.handlerActor.get();
    m.screenTimer->addListener(ActorLib::kTimer, capture, kFrameTick);
    m.screenTimer->addListener(ActorLib::kQuit, capture, ActorLib::kQuit);
    if (m.cursorTimer) {
        m.cursorTimer->addListener(ActorLib::kQuit, m.cursorActor.get(), ActorLib::kQuit);
        m.cursorTimer->addListener(ActorLib::kTimer, m.cursorActor.get(), kCursorTick);
    }
    connectProcessingActors(capture, kCapturedFrame, handler, kFrameToWrite);
    handler->addListener(kBufferWritten, capture, kBufferFree);
    capture->addListener(kDrained, &m.receiver, kPaused);
    if (m.cursorActor) {
        m.cursorActor->addListener(kCursorImage, capture, kCursorImage);
        capture->addListener(kCursorTaken, m.cursorActor.get(), kCursorTaken);
    }
    if (m.cursorActor) {
        // The first frame of the recording carries the cursor: its image is in
        // the capture actor's queue before any tick. A source that fails here
        // is tried again by the cursor thread.
        try {
            m.cursorActor->lookNow();
        } catch (std::exception const& e) {
            std::fprintf(stderr, "%s: reading the cursor: %s\n", name().c_str(), e.what());
        }
    }
    auto onFailure = [this](std::string const& what) { failed(what); };
    for (ActorLib::Actor* actor : {static_cast<ActorLib::Actor*>(m.screenTimer.get()),
                                   static_cast<ActorLib::Actor*>(capture), static_cast<ActorLib::Actor*>(handler),
                                   static_cast<ActorLib::Actor*>(m.cursorTimer.get()),
                                   static_cast<ActorLib::Actor*>(m.cursorActor.get())}) {
        if (actor)
            actor->setFailureObserver(onFailure);
    }
    m.failed = false;
    m.running = true;
    m.screenTimer->start();
    capture->start();
    handler->start();
    if (m.cursorTimer) {
        m.cursorTimer->start();
        m.cursorActor->start();
    }
    startProcessingActors();
    sendBuffers(capture);
    if (m.cursorTimer)
        send(m.cursorTimer.get(), ActorLib::kStart); // the cursor is watched from prepare on
    m.state = Prepared;
}

template <class C, class H>
void ActorScreenInput<C, H>::startCapture()
{
    Impl& m = *m_impl;
    if (m.state.load() != Prepared)
        return;
    // The segment starts now: the capture actor counts periods from here, not from its first tick.
    send(m.captureActor.get(), ScreenPipeline::kResume);
    send(m.screenTimer.get(), ActorLib::kStart);
    m.state = Running;
}

template <class C, class H>
void ActorScreenInput<C, H>::pauseCapture()
{
    Impl& m = *m_impl;
    // Not recording (never prepared, not started, already paused, failed):
    // nothing to drain, and no acknowledgement might ever come.
    if (m.state.load() != Running)
        return;
    if (drain())
        m.state = Paused;
}

template <class C, class H>
bool ActorScreenInput<C, H>::drain()
{
    Impl& m = *m_impl;
    send(m.captureActor.get(), ScreenPipeline::kPause);
    ActorLib::Message answer;
    m.receiver.poll(&answer);
    return answer.code != kFailed && !m.failed.load();
}

template <class C, class H>
void ActorScreenInput<C, H>::unpauseCapture()
{
    Impl& m = *m_impl;
    if (m.state.load() != Paused)
        return;
    send(m.captureActor.get(), ScreenPipeline::kResume);
    m.state = Running;
}

template <class C, class H>
void ActorScreenInput<C, H>::stopCapture()
{
    Impl& m = *m_impl;
    if (!m.running)
        return; // never prepared, or stopped already
    // Like a pause, a stop ends the segment with a frame up to this instant
    // and waits for every frame to be written.
    if (m.state.load() == Running)
        drain();
    joinPipeline();
    if (!m.failed.load())
        m.state = Stopped;
}

template <class C, class H>
void ActorScreenInput<C, H>::joinPipeline()
{
    Impl& m = *m_impl;
    // 'quit' runs down the chain behind the frames already queued, and passes
    // a draining capture actor, so stop while paused ends every thread.
    send(m.screenTimer.get(), ActorLib::kQuit);
    if (m.cursorTimer)
        send(m.cursorTimer.get(), ActorLib::kQuit);
    m.screenTimer->join();
    m.captureActor->join();
    m.handlerActor->join();
    if (m.cursorTimer) {
        m.cursorTimer->join();
        m.cursorActor->join();
    }
    joinProcessingActors();
    // The handler and the route's actors send buffers home after the capture
    // actor has ended; left queued, a later prepare would find each buffer twice.
    m.captureActor->discardLeftovers();
    m.running = false;
}

template <class C, class H>
void ActorScreenInput<C, H>::endPipeline()
{
    if (m_impl->running)
        joinPipeline();
}

template <class C, class H>
void ActorScreenInput<C, H>::getCaptureHandlers(std::set<CaptureHandler*>* handlers)
{
    if (auto* sink = m_impl->handlerActor->captureHandler())
        handlers->insert(sink);
}

template <class C, class H>
void ActorScreenInput<C, H>::failed(std::string const& what)
{
    Impl& m = *m_impl;
    if (m.failed.exchange(true))
        return;
    m.handlerActor->dropFrames();
    m.state = Errored;
    // Stop capturing; the threads end behind the 'quit' and are joined at stop or destruction.
    send(m.screenTimer.get(), ActorLib::kQuit);
    if (m.cursorTimer)
        send(m.cursorTimer.get(), ActorLib::kQuit);
    ActorLib::Message wake(nullptr, kFailed);
    m.receiver.receive(&wake); // a pause waiting for the drain returns
    std::fprintf(stderr, "%s failed: %s\n", name().c_str(), what.c_str());
    notify();
}

} // namespace ZELCapture
