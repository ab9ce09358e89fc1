// What the camera and microphone inputs share about their device: finding
// and opening it, its device input joining the shared capture session and
// leaving it again, and the small actor chores around it.
//
// Used on the Recorder's thread (prepare, destruction); deviceInput() may be
// read from the notification thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ZELCapture/CaptureState.h"
#include "platform/actorlib/Message.h"
#include "platform/actorlib/Receiver.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSObject.h"

class QTCaptureDevice;
class QTCaptureDeviceInput;
class QTCaptureOutput;
class QTCaptureSession;

namespace ZELCapture {

class DeviceSessionLink {
public:
    // `kind` names the device in the texts: "video" or "audio".
    DeviceSessionLink(std::string kind, QTCaptureSession* session);
    // Closes the device and leaves the session; leave() first where the
    // order matters.
    ~DeviceSessionLink();
    DeviceSessionLink(DeviceSessionLink const&) = delete;
    DeviceSessionLink& operator=(DeviceSessionLink const&) = delete;

    // A device given by the host (retained).
    void setDevice(QTCaptureDevice* device);
    // Finds the device by `uniqueID` unless one is known, and opens it once.
    // Throws SetupException "Couldn't open <kind> device <id>: ..." (logged
    // as "Couldn't open <kind> device").
    void open(std::string const& uniqueID);
    // Makes the device input (once) and adds it to the session unless it is
    // there. Throws SetupException "Couldn't add <kind> to session: ..."
    // after closing the device and dropping the input.
    void join();
    // Disables every connection of the device input of `mediaType`.
    void disableConnections(const char* mediaType);
    // Adds `output` to the session unless it is there; throws SetupException.
    void addOutput(QTCaptureOutput* output);
    // Takes `output` (if any) and the device input out of the session.
    void leave(QTCaptureOutput* output);

    QTCaptureSession* session() const { return m_session; }
    QTCaptureDevice* device() const { return m_device; }
    QTCaptureDeviceInput* deviceInput() const { return m_deviceInput.load(); }

private:
    std::string m_kind;
    QTCaptureSession* m_session;   // retained
    QTCaptureDevice* m_device = nullptr; // retained
    bool m_deviceOpen = false;     // opened here and not closed since
    std::atomic<QTCaptureDeviceInput*> m_deviceInput{nullptr}; // owned
};

// A control message (no payload) to `receiver`.
void sendControl(ActorLib::MessageReceiver* receiver, int code);

// Put in an input's receiver by its failure, so a pause waiting there returns.
constexpr int kInputFailedCode = ActorLib::fourcc("fail");

// Waits on `receiver` for `answer`; false when the failure code came instead
// and `failed()` says the input failed (a stale one from an earlier
// recording is skipped).
template <class Failed>
bool waitForAnswer(ActorLib::Receiver& receiver, int answer, Failed failed)
{
    for (;;) {
        ActorLib::Message message;
        receiver.poll(&message);
        if (message.code == answer)
            return true;
        if (message.code == kInputFailedCode && failed())
            return false;
    }
}

// The state and the failure path the capture-device inputs share. The state
// is read from any thread; prepare, the stop calls and the failure path run
// one at a time under stopMutex.
struct CaptureInputState {
    std::atomic<int> state{Stopped};
    // From a successful prepare to the stop calls: the session runs for the
    // input and its threads are up, also before the first data arrives.
    std::atomic<bool> live{false};
    std::mutex stopMutex;
    ActorLib::Receiver receiver; // pause waits here for its answer

    // The first data of a prepared input makes it Prepared.
    void dataArrived()
    {
        int stopped = Stopped;
        if (live)
            state.compare_exchange_strong(stopped, Prepared);
    }
    // Whether pause and unpause have anything to do.
    bool running() const { return live && state != Errored; }
    // Moves `from` to `to` unless the input failed meanwhile.
    void change(int from, int to) { state.compare_exchange_strong(from, to); }
    // Waits for the pause answer; false when the input failed instead.
    bool waitForPause(int answer)
    {
        return waitForAnswer(receiver, answer, [&] { return state == Errored; });
    }

    // What the inputs ask of their actor, and the code its pause answer is
    // listened for under (on `receiver`).
    static constexpr int kPauseCode = ActorLib::fourcc("paws");
    static constexpr int kResumeCode = ActorLib::fourcc("resm");
    static constexpr int kPauseAnswer = ActorLib::fourcc("pawd");
    // Pauses through `actor` and waits until it has written what came before.
    void pause(ActorLib::MessageReceiver* actor)
    {
        if (!running())
            return;
        sendControl(actor, kPauseCode);
        if (waitForPause(kPauseAnswer))
            change(Running, Paused);
    }
    void resume(ActorLib::MessageReceiver* actor)
    {
        if (!running())
            return;
        sendControl(actor, kResumeCode);
        change(Paused, Running);
    }
    // The host's stop: logs `name`, then `stopCalls` under the lock when the
    // input is live; nothing after a failure, which stopped everything already.
    template <class StopCalls>
    void stop(const char* name, StopCalls stopCalls)
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        if (state == Errored)
            return;
        NSLog("%s::stop\n", name);
        if (live)
            stopCalls();
        state = Stopped;
    }

    // The failure path: `stopCalls` under the lock, then state Errored, and
    // true when the caller must now tell its observers. `mayWait` false
    // (on one of the input's own threads) gives up when another thread holds
    // the lock: that thread is stopping the input and may be waiting for
    // this one. A stopped input that is not live has nothing to fail.
    template <class StopCalls>
    bool fail(bool mayWait, StopCalls stopCalls)
    {
        std::unique_lock<std::mutex> lock(stopMutex, std::defer_lock);
        if (mayWait)
            lock.lock();
        else if (!lock.try_lock())
            return false;
        int now = state.load();
        if (now == Errored || (now == Stopped && !live))
            return false;
        stopCalls();
        state = Errored;
        sendControl(&receiver, kInputFailedCode);
        return true;
    }
};

// An autorelease pool for the scope.
struct AutoreleaseScope {
    NSAutoreleasePool* pool = new NSAutoreleasePool;
    AutoreleaseScope() = default;
    AutoreleaseScope(AutoreleaseScope const&) = delete;
    AutoreleaseScope& operator=(AutoreleaseScope const&) = delete;
    ~AutoreleaseScope() { pool->release(); }
};

} // namespace ZELCapture
