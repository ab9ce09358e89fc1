// The deflate pool of the KARV route ("zlib-system"): hands each frame's
// rectangles and frame end to one of its workers in turn and passes the
// finished frames on (12) in the order their frame ends arrived, whichever
// worker finishes first. Its start and join hooks start and join the workers;
// it ends once every worker has ended, after the last finished frame.
// Its state is touched only on its own thread.
#pragma once

#include <deque>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "platform/actorlib/ActorLib.h"

namespace ZELCapture {

class CompressedCaptureBuffer;
class ZLibActor;

class ZLibSystemActor : public ActorLib::SimpleActor {
public:
    struct BufferInfo {
        unsigned worker;
        CompressedCaptureBuffer* buffer;
    };

    // `workerCount` workers, 1 to 32 (ZELException otherwise), owned and wired.
    explicit ZLibSystemActor(int workerCount);
    // Frees frames that never got their turn (after a failure); their slots
    // stay the screen input's.
    ~ZLibSystemActor() override;

    // Before start: where the workers report an exception that escaped them.
    void setWorkerFailureObserver(std::function<void(std::string const&)> observer);
    size_t workerCount() const { return m_workers.size(); }

protected:
    void handleMessage(ActorLib::Message* message) override;
    void startHook() override;
    void joinHook() override;
    void init() override;
    void quit() override;

private:
    void forward(ActorLib::Message* message, int workerCode);
    void collect(ActorLib::Message* message);
    void workerEnded();

    std::vector<ZLibActor*> m_workers;
    unsigned m_quitCount;
    std::list<BufferInfo*> m_finished;
    unsigned m_nextWorker;
    std::deque<unsigned> m_order;
};

} // namespace ZELCapture
