// The microphone actor ("qtaudioactor"): writes the microphone's sound
// blocks to their handler in arrival order, fills a gap in the presentation
// times with silence (in blocks of at most one second of sound, so a clock
// jump never asks for a huge block at once), and builds the QuickTime sound
// description once from the first block's format.
//
// Messages (handled on the actor's thread, which alone calls the handler):
// kStart, kBuffer with a QTAudioBuffer payload (ownership passes; dropped
// while paused), 'flsh' (from itself), 'paws' (answered with kPaused),
// 'resm', 'quit' (writes what is queued first). reset() is for the owner's
// thread while the actor's thread is not running.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class QTAudioBuffer;

class QTAudioActor : public ActorLib::SimpleActor {
public:
    static constexpr int kStart = 20;
    static constexpr int kBuffer = 21;  // a QTAudioBuffer from the capture layer
    static constexpr int kPaused = 22;  // emitted when 'paws' was handled

    QTAudioActor();
    // Disposes of the sound description and frees what is still queued. Join first.
    ~QTAudioActor() override;

    // Back to the state of a new actor, for a new recording. Only while the
    // actor's thread is not running.
    void reset();
    // On the actor's own thread, after a failure there: nothing more is written.
    void abandon();
    bool isActorThread() const { return m_thread.load() == std::this_thread::get_id(); }

protected:
    void init() override;
    void handleMessage(ActorLib::Message* message) override;
    void quit() override;
    void joinHook() override;

private:
    struct Impl;
    void flush();
    void write(QTAudioBuffer* buffer);
    void freeLeftovers();

    std::unique_ptr<Impl> m_impl;
    std::atomic<std::thread::id> m_thread;
};

} // namespace ZELCapture
