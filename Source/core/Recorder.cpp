#include "ZELCapture/Recorder.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "ZELCapture/CaptureHandler.h"
#include "core/foundation/Settings.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/corefoundation/CFTime.h"

namespace ZELCapture {

double s_pauseInputsTimeout = 5.0;
double s_prepareTimeout = 10.0;

namespace {

constexpr double kPrepareSlice = 0.5;
constexpr double kPauseSlice = 0.1;

void report(char const* what, std::exception const* error)
{
    std::fprintf(stderr, "Recorder: %s failed after an input error: %s\n", what,
                 error ? error->what() : "unknown exception");
}

// Runs one call of the failure path; a throwing input or handler must not keep
// the others from being stopped, nor escape onto the failing input's thread.
template <class F>
void guarded(char const* what, F&& call)
{
    try {
        call();
    } catch (std::exception const& error) {
        report(what, &error);
    } catch (...) {
        report(what, nullptr);
    }
}

} // namespace

// One host operation: waits while the failure path runs on an input's thread,
// then keeps that path from running until the operation completes (a failure
// arriving meanwhile is recorded, and the operation finishes it as it ends).
// Nested on the thread that already runs one (an event handler of the host,
// run while the Recorder pumps the event loop), it neither waits nor releases.
class Recorder::Operation {
public:
    explicit Operation(Recorder& recorder) : m_recorder(recorder)
    {
        std::unique_lock<std::mutex> lock(recorder.m_mutex);
        if (recorder.m_busy && recorder.m_busyThread == std::this_thread::get_id()) {
            m_nested = true;
            return;
        }
        recorder.m_idle.wait(lock, [&] { return !recorder.m_busy; });
        recorder.m_busy = true;
        recorder.m_busyThread = std::this_thread::get_id();
    }

    ~Operation()
    {
        // Ended by an exception (or without a change of state): a failure that
        // arrived meanwhile still stops the recording.
        if (!m_done)
            finish(m_recorder.m_state.load(), false, Pending::Finish);
    }

    // Ends the operation in `state`, or in Errored when an input failed while
    // it ran (after stopping everything), and tells the observers.
    void complete(int state) { finish(state, true, Pending::Finish); }

    // A stop ends the recording anyway: a failure during it needs no second
    // stop, but the recording still ends as the error it is (Errored).
    void completeStop() { finish(Stopped, true, Pending::Drop); }

    // Ends the operation without a change of state, unless an input failed meanwhile.
    void release() { finish(m_recorder.m_state.load(), false, Pending::Finish); }

    // The failure path must run now, inside the operation (before it throws).
    bool finishFailureIfPending()
    {
        MediaInput* failed = nullptr;
        if (!m_recorder.takePendingFailure(&failed))
            return false;
        m_recorder.stopAfterFailure(failed);
        finish(Errored, true, Pending::Drop);
        return true;
    }

private:
    // What the end of the operation does with a failure recorded while it ran.
    // Drop: everything is stopped already (a second stopCapture is fatal for
    // some inputs), so the failure only sets the end state to Errored.
    enum class Pending { Finish, Drop };

    void finish(int state, bool tell, Pending pending)
    {
        m_done = true;
        for (;;) {
            MediaInput* failed = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_recorder.m_mutex);
                // Looked at under the lock that ends the operation: a failure
                // arriving after it finds the Recorder idle and runs its own path.
                const bool take = m_recorder.m_failurePending;
                if (take) {
                    failed = m_recorder.m_failedInput;
                    m_recorder.m_failurePending = false;
                    m_recorder.m_failedInput = nullptr;
                }
                if (!take || pending == Pending::Drop) {
                    m_recorder.m_state.store(take ? int(Errored) : state);
                    if (!m_nested) {
                        m_recorder.m_busy = false;
                        m_recorder.m_busyThread = std::thread::id();
                    }
                    break;
                }
            }
            m_recorder.stopAfterFailure(failed);
            state = Errored;
            tell = true;
            pending = Pending::Drop; // a second input failing meanwhile was stopped with the rest
        }
        m_recorder.m_idle.notify_all();
        if (!tell)
            return;
        if (std::uncaught_exceptions() > 0) {
            guarded("notifying the observers", [&] { m_recorder.notify(); });
            return;
        }
        m_recorder.notify();
    }

    Recorder& m_recorder;
    bool m_nested = false;
    bool m_done = false;
};

Recorder::Recorder()
    : m_numWrittenFrames(0), m_lastStartTime(0), m_secondsRecorded(0), m_state(Stopped)
{
    Settings* settings = Settings::instance();
    s_pauseInputsTimeout = settings->value("pauseInputsTimeout", s_pauseInputsTimeout);
    s_prepareTimeout = settings->value("prepareTimeout", s_prepareTimeout);
}

Recorder::~Recorder() { clearInputs(); }

void Recorder::attachObserver(Observer* observer)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    m_observers.insert(observer);
}

void Recorder::detachObserver(Observer* observer)
{
    std::lock_guard<std::mutex> lock(m_observerMutex);
    m_observers.erase(observer);
}

void Recorder::notify()
{
    // A copy: an observer may detach itself (or another) from stateChanged().
    std::set<Observer*> observers;
    {
        std::lock_guard<std::mutex> lock(m_observerMutex);
        observers = m_observers;
    }
    for (Observer* observer : observers)
        observer->stateChanged();
}

void Recorder::addInput(MediaInput* input)
{
    Operation operation(*this);
    input->retain();
    input->attachObserver(this);
    m_inputs.push_back(input);
    operation.release();
}

void Recorder::clearInputs()
{
    Operation operation(*this);
    std::vector<MediaInput*> inputs;
    inputs.swap(m_inputs);
    for (MediaInput* input : inputs) {
        input->detachObserver(this);
        input->release();
    }
    operation.release();
}

std::set<CaptureHandler*> Recorder::collectHandlers() const
{
    std::set<CaptureHandler*> handlers;
    for (MediaInput* input : m_inputs)
        input->getCaptureHandlers(&handlers);
    return handlers;
}

void Recorder::failPrepare(Operation& operation)
{
    std::string text = "prepare inputs timeout:";
    for (MediaInput* input : m_inputs)
        if (input->state() != Prepared)
            text += input->name() + " ";
    text += "\n";
    std::fputs(text.c_str(), stderr);
    if (!operation.finishFailureIfPending())
        operation.release();
    throw std::runtime_error(text);
}

void Recorder::prepareRecording()
{
    Operation operation(*this);
    if (m_inputs.empty())
        throw std::runtime_error("preparing a recorder without inputs");
    for (MediaInput* input : m_inputs)
        input->prepareCapture();

    const CFAbsoluteTime waitStart = CFAbsoluteTimeGetCurrent();
    for (;;) {
        bool allPrepared = true;
        bool anyErrored = false;
        for (MediaInput* input : m_inputs) {
            int state = input->state();
            allPrepared = allPrepared && state == Prepared;
            anyErrored = anyErrored || state == Errored;
        }
        if (allPrepared)
            break;
        // An input that failed will never prepare: stop waiting for it.
        if (anyErrored || CFAbsoluteTimeGetCurrent() - waitStart > s_prepareTimeout)
            failPrepare(operation);
        RunCurrentEventLoop(kPrepareSlice);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failurePending)
                anyErrored = true;
        }
        if (anyErrored)
            failPrepare(operation);
    }
    operation.complete(Prepared);
}

void Recorder::startRecording()
{
    Operation operation(*this);
    for (CaptureHandler* handler : collectHandlers())
        handler->startCapture();
    for (MediaInput* input : m_inputs)
        input->startCapture();
    m_lastStartTime = CFAbsoluteTimeGetCurrent();
    m_secondsRecorded = 0;
    operation.complete(Running);
}

void Recorder::resumeAfterPauseTimeout(std::set<CaptureHandler*> const& handlers,
                                       std::vector<MediaInput*> const& paused)
{
    // Handlers first, as in a resume: none of them may keep holding data back.
    for (CaptureHandler* handler : handlers)
        handler->unpauseCapture();
    for (MediaInput* input : paused)
        input->unpauseCapture();
}

void Recorder::pauseRecording()
{
    Operation operation(*this);
    if (m_state.load() == Paused)
        throw std::runtime_error("Trying to pause when already paused");
    const double recorded = m_secondsRecorded + CFAbsoluteTimeGetCurrent() - m_lastStartTime;

    const std::set<CaptureHandler*> handlers = collectHandlers();
    double pausePoint = 0.0;
    for (CaptureHandler* handler : handlers) {
        double answer = handler->pausingCapture(recorded);
        if (answer > pausePoint)
            pausePoint = answer;
    }

    std::vector<MediaInput*> pending = m_inputs;
    std::vector<MediaInput*> paused;
    const CFAbsoluteTime waitStart = CFAbsoluteTimeGetCurrent();
    while (!pending.empty()) {
        std::vector<MediaInput*> waiting;
        for (MediaInput* input : pending) {
            std::set<CaptureHandler*> own;
            input->getCaptureHandlers(&own);
            bool ready = true;
            for (CaptureHandler* handler : own) {
                double written = handler->minSecondsRecorded();
                if (written > 0 && pausePoint > handler->pauseBufferLength() + written)
                    ready = false;
            }
            if (ready) {
                input->pauseCapture();
                paused.push_back(input);
            } else {
                waiting.push_back(input);
            }
        }
        pending.swap(waiting);

        RunCurrentEventLoop(kPauseSlice);
        if (operation.finishFailureIfPending())
            return; // the failure stopped everything: no pause to finish
        if (pending.empty())
            break;
        if (CFAbsoluteTimeGetCurrent() - waitStart > s_pauseInputsTimeout) {
            std::string text = "pause inputs timeout:";
            for (MediaInput* input : pending)
                text += input->name() + " ";
            text += "\n";
            std::fputs(text.c_str(), stderr);
            // Not half-paused: the recording goes on as before the call.
            resumeAfterPauseTimeout(handlers, paused);
            throw std::runtime_error(text);
        }
    }

    for (CaptureHandler* handler : collectHandlers())
        handler->pauseCapture(pausePoint);
    m_secondsRecorded = recorded;
    operation.complete(Paused);
}

void Recorder::unpauseRecording()
{
    Operation operation(*this);
    if (m_state.load() == Running)
        throw std::runtime_error("Trying to unpause when already running");
    for (CaptureHandler* handler : collectHandlers())
        handler->unpauseCapture();
    for (MediaInput* input : m_inputs)
        input->unpauseCapture();
    m_lastStartTime = CFAbsoluteTimeGetCurrent();
    operation.complete(Running);
}

void Recorder::stopRecording()
{
    Operation operation(*this);
    if (m_state.load() == Errored) {
        // The failure already stopped every input and handler; a second
        // stopCapture is fatal for some of them.
        operation.completeStop();
        return;
    }
    for (CaptureHandler* handler : collectHandlers())
        handler->stoppingCapture();
    for (MediaInput* input : m_inputs)
        input->stopCapture();
    // A handler that fails to finish its files (a full disk) keeps no other
    // from finishing its own; the first failure then passes on to the host.
    std::exception_ptr failure;
    for (CaptureHandler* handler : collectHandlers()) {
        try {
            handler->stopCapture();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    m_numWrittenFrames = 0;
    operation.completeStop();
}

void Recorder::observerUpdate(MediaInput* input) { recordingErrored(input); }

bool Recorder::takePendingFailure(MediaInput** failed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_failurePending)
        return false;
    m_failurePending = false;
    *failed = m_failedInput;
    m_failedInput = nullptr;
    return true;
}

void Recorder::stopAfterFailure(MediaInput* failed)
{
    for (CaptureHandler* handler : collectHandlers())
        guarded("stoppingCapture", [&] { handler->stoppingCapture(); });
    for (MediaInput* input : m_inputs)
        if (input != failed)
            guarded("stopCapture of an input", [&] { input->stopCapture(); });
    for (CaptureHandler* handler : collectHandlers())
        guarded("stopCapture of a handler", [&] { handler->stopCapture(); });
    m_numWrittenFrames = 0;
}

void Recorder::recordingErrored(MediaInput* input)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state.load() == Errored)
            return; // everything is stopped already
        if (m_busy) {
            // A host operation (or the failure path of another input) runs: it
            // finishes the failure. Waiting here could deadlock with a host
            // thread that joins this input's thread.
            if (!m_failurePending) {
                m_failurePending = true;
                m_failedInput = input;
            }
            return;
        }
        m_busy = true;
        m_busyThread = std::this_thread::get_id();
    }
    stopAfterFailure(input);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failurePending = false; // a second input failing meanwhile was stopped with the rest
        m_failedInput = nullptr;
        m_state.store(Errored);
        m_busy = false;
        m_busyThread = std::thread::id();
    }
    m_idle.notify_all();
    guarded("notifying the observers", [&] { notify(); });
}

} // namespace ZELCapture
