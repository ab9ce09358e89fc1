#include "output/karv/ZLibSystemActor.h"

#include <algorithm>

#include "ZELCapture/ZELException.h"
#include "core/foundation/Thread.h"
#include "core/foundation/ThreadPriorities.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/KARVPipelineCodes.h"
#include "output/karv/ZLibActor.h"

namespace ZELCapture {

using namespace KARVPipeline;

ZLibSystemActor::ZLibSystemActor(int workerCount) : m_quitCount(0), m_nextWorker(0)
{
    if (workerCount < 1 || unsigned(workerCount) > kMaxWorkers)
        throw ZELException("The deflate pool takes 1 to 32 workers.");
    setName("zlib-system");
    for (int i = 0; i < workerCount; ++i) {
        auto* worker = new ZLibActor();
        m_workers.push_back(worker);
        worker->addListener(kFinishedFrame, this, kWorkerFinished);
        worker->addListener(ActorLib::kQuit, this, kWorkerEnded);
        addListener(kQuitWorker | i, worker, ActorLib::kQuit);
        addListener(kRectForWorker | i, worker, kWorkerRect);
        addListener(kFrameEndForWorker | i, worker, kWorkerFrameEnd);
    }
}

ZLibSystemActor::~ZLibSystemActor()
{
    for (ZLibActor* worker : m_workers) {
        worker->join();
        delete worker;
    }
    for (BufferInfo* info : m_finished) {
        info->buffer->m_buffer = nullptr;
        delete info->buffer;
        delete info;
    }
}

void ZLibSystemActor::setWorkerFailureObserver(std::function<void(std::string const&)> observer)
{
    for (ZLibActor* worker : m_workers)
        worker->setFailureObserver(observer);
}

void ZLibSystemActor::startHook()
{
    for (ZLibActor* worker : m_workers)
        worker->start();
}

void ZLibSystemActor::joinHook()
{
    for (ZLibActor* worker : m_workers)
        worker->join();
}

void ZLibSystemActor::init()
{
    Thread::setCurrentPthreadPriority(ThreadPriorities::screenZlibThread());
}

void ZLibSystemActor::quit()
{
    // Ready for another recording.
    m_quitCount = 0;
    m_nextWorker = 0;
    m_order.clear();
    emit(ActorLib::kQuit);
}

void ZLibSystemActor::handleMessage(ActorLib::Message* message)
{
    switch (message->code) {
    case kWorkerRect:
        forward(message, kRectForWorker | int(m_nextWorker));
        break;
    case kWorkerFrameEnd:
        m_order.push_back(m_nextWorker);
        forward(message, kFrameEndForWorker | int(m_nextWorker));
        m_nextWorker = (m_nextWorker + 1) % unsigned(m_workers.size());
        break;
    case kWorkerFinished:
        collect(message);
        break;
    case kEndWorkers:
        for (unsigned i = 0; i < m_workers.size(); ++i)
            emit(kQuitWorker | int(i));
        break;
    case kWorkerEnded:
        workerEnded();
        break;
    default:
        ZEL_ASSERT(false);
    }
}

void ZLibSystemActor::forward(ActorLib::Message* message, int workerCode)
{
    message->code = receiverCode(workerCode);
    emit(workerCode, message);
}

void ZLibSystemActor::collect(ActorLib::Message* message)
{
    auto found = std::find(m_workers.begin(), m_workers.end(), static_cast<ZLibActor*>(message->sender));
    ZEL_ASSERT(found != m_workers.end());
    CompressedCaptureBuffer* buffer = ActorLib::safe_cast<CompressedCaptureBuffer>(message);
    ZEL_ASSERT(buffer != nullptr);
    m_finished.push_back(new BufferInfo{unsigned(found - m_workers.begin()), buffer});
    // Each worker finishes its frames in the order it got them, so the frame
    // whose turn it is is the first finished one of the worker at the front.
    bool emitted = true;
    while (emitted) {
        emitted = false;
        for (auto it = m_finished.begin(); it != m_finished.end() && !m_order.empty();) {
            if ((*it)->worker != m_order.front()) {
                ++it;
                continue;
            }
            emit(kFinishedFrame, ActorLib::unique_ptr<CompressedCaptureBuffer>((*it)->buffer));
            m_order.pop_front();
            delete *it;
            it = m_finished.erase(it);
            emitted = true;
        }
    }
}

void ZLibSystemActor::workerEnded()
{
    if (++m_quitCount < m_workers.size())
        return;
    ActorLib::Message quitMessage(nullptr, ActorLib::kQuit);
    receive(&quitMessage);
}

} // namespace ZELCapture
