// The recording controller the host drives: it holds the inputs of one
// recording, reaches their handlers through them and moves all of them
// together through prepare, start, pause, resume and stop.
//
// The host calls every operation on one thread; while it waits for its inputs
// the Recorder runs that thread's event loop. An input failing on its own
// thread stops the whole recording (Errored) from that thread, or, when a host
// operation is running at that moment, that operation finishes the failure.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/CaptureState.h"
#include "ZELCapture/ErrorObserver.h"
#include "ZELCapture/MediaInput.h"
#include "ZELCapture/Object.h"
#include "ZELCapture/Observer.h"

namespace ZELCapture {

class CaptureHandler;

// Seconds; read from the settings ("pauseInputsTimeout", "prepareTimeout") by
// every Recorder constructor, the current values serving as defaults.
extern double s_pauseInputsTimeout;
extern double s_prepareTimeout;

class Recorder : public Object, public ErrorObserver {
public:
    Recorder();
    // clearInputs(); stops nothing: the host stops the recording first.
    ~Recorder() override;

    // Observers must outlive their attachment; one may detach itself from
    // inside stateChanged().
    void attachObserver(Observer* observer);
    void detachObserver(Observer* observer);
    void notify();

    // Retains the input and attaches the Recorder to it; the caller has
    // connected the input to its handler.
    void addInput(MediaInput* input);
    // Adds the input and connects it with `handler` (the handler learns the
    // input first, then the input takes the handler).
    template <class Input, class HandlerType>
    void addInput(Input* input, HandlerType* handler)
    {
        addInput(static_cast<MediaInput*>(input));
        handler->addInput(input);
        input->setCaptureHandler(handler);
    }
    // Detaches from and releases every input.
    void clearInputs();
    // The inputs in the order they were added (borrowed; host's thread).
    std::vector<MediaInput*> inputs() const { return m_inputs; }

    // Throws std::runtime_error without inputs, when an input fails while
    // preparing, or after "prepareTimeout" seconds ("prepare inputs timeout:"
    // and the names of the inputs not prepared).
    void prepareRecording();
    void startRecording();
    // Throws std::runtime_error when already paused, or after
    // "pauseInputsTimeout" seconds ("pause inputs timeout:" and the names of
    // the waiting inputs), the recording then going on as before the call.
    void pauseRecording();
    // Throws std::runtime_error when already running.
    void unpauseRecording();
    // After a failure stopped everything, stops nothing again.
    void stopRecording();

    int state() const { return m_state.load(); }
    bool isRecording() const { return m_state.load() == Running; }
    int getNumWrittenFrames() const { return m_numWrittenFrames; }

    // From an input whose device failed, on that input's thread.
    void observerUpdate(MediaInput* input) override;
    void recordingErrored(MediaInput* input);

private:
    class Operation;

    std::set<CaptureHandler*> collectHandlers() const;
    // Stops every handler and every input but `failed`; reports what throws.
    void stopAfterFailure(MediaInput* failed);
    // The failure recorded while an operation ran, if any (taken once).
    bool takePendingFailure(MediaInput** failed);
    void resumeAfterPauseTimeout(std::set<CaptureHandler*> const& handlers, std::vector<MediaInput*> const& paused);
    [[noreturn]] void failPrepare(Operation& operation);

    std::vector<MediaInput*> m_inputs;
    std::atomic<int> m_numWrittenFrames;
    double m_lastStartTime;
    double m_secondsRecorded;
    std::set<Observer*> m_observers;
    std::atomic<int> m_state;

    // Serialises the host's operations with the failure path of the inputs'
    // threads. Never held while an input or handler is called.
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_busy = false;             // an operation or the failure path is running
    std::thread::id m_busyThread;    // where it runs: an event handler of the host may nest an operation
    bool m_failurePending = false;   // an input failed while m_busy
    MediaInput* m_failedInput = nullptr;
    std::mutex m_observerMutex;      // guards m_observers
};

} // namespace ZELCapture
