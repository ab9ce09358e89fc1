// The camera actor ("qtcameraactor"): keeps the newest camera frame and, on
// every tick of its timer, writes it to the frame's handler with a display
// time and duration counted in frame periods on the time scale 30000, so
// the handler gets the recording's own constant rate whatever the camera
// delivers (slow cameras repeat frames, fast ones drop them), and the
// written frames tile the recorded time without gaps or pauses.
//
// Messages (all handled on the actor's thread, which alone calls the
// handler): kFrame with a QTCameraBuffer payload (ownership passes),
// kTick, kStart, 'paws' (answered with kPaused), 'resm', 'quit' (writes
// once more first). reset() is for the owner's thread while the actor's
// thread is not running.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class QTCameraBuffer;

class QTCameraActor : public ActorLib::SimpleActor {
public:
    static constexpr int kFrame = 16;  // a QTCameraBuffer from the capture layer
    static constexpr int kPaused = 17; // emitted when 'paws' was handled
    static constexpr int kTick = 18;   // the timer's 'timr'
    static constexpr int kStart = 19;  // the recording starts

    explicit QTCameraActor(float frameRate);
    // Frees the held frame and any payload still queued. Join first.
    ~QTCameraActor() override;

    // Back to the state of a new actor (paused, nothing held or written), for
    // a new recording. Only while the actor's thread is not running.
    void reset();
    // On the actor's own thread, after a failure there: nothing more is
    // written, 'quit' included.
    void abandon();
    // Whether the calling thread is the actor's.
    bool isActorThread() const { return m_thread.load() == std::this_thread::get_id(); }

    // Frame periods written so far (for tests, after the actor has ended).
    long long framesWritten() const;

protected:
    void init() override;
    void handleMessage(ActorLib::Message* message) override;
    void quit() override;
    void joinHook() override;

private:
    struct Impl;
    // Writes the held frame for the periods due by `now`; the first write
    // starts the clock and lasts one period.
    void write(double now);
    void freeLeftovers();

    std::unique_ptr<Impl> m_impl;
    std::atomic<std::thread::id> m_thread;
};

} // namespace ZELCapture
