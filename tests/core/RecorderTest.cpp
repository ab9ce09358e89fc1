#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/FakeMedia.h"
#include "ZELCapture/Recorder.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/corefoundation/CFTime.h"

using namespace ZELCapture;
using zeltest::CallLog;
using zeltest::FakeHandler;
using zeltest::FakeInput;

namespace {

// Records the Recorder's state at every stateChanged().
struct StateObserver : Observer {
    explicit StateObserver(Recorder& recorder) : recorder(recorder) {}
    void stateChanged() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(recorder.state());
        if (detachSelf)
            recorder.detachObserver(this);
    }
    std::vector<int> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
    Recorder& recorder;
    std::mutex mutex;
    std::vector<int> states;
    bool detachSelf = false;
};

class RecorderTest : public ::testing::Test {
protected:
    RecorderTest() { platform::corefoundation::setClock(&clock); }
    ~RecorderTest() override
    {
        s_pauseInputsTimeout = savedPauseTimeout;
        s_prepareTimeout = savedPrepareTimeout;
        for (FakeInput* input : inputs)
            input->release();
        for (FakeHandler* handler : handlers)
            handler->release();
        platform::corefoundation::setClock(nullptr);
    }

    FakeHandler* handler(std::string const& name)
    {
        auto* h = new FakeHandler(log, name);
        h->retain();
        handlers.push_back(h);
        return h;
    }
    // An input added to the recorder together with its handler.
    FakeInput* input(std::string const& name, FakeHandler* h)
    {
        auto* in = new FakeInput(log, name);
        in->retain();
        inputs.push_back(in);
        recorder->addInput(in, h);
        return in;
    }
    std::string expectThrow(std::function<void()> call)
    {
        try {
            call();
        } catch (std::runtime_error const& error) {
            return error.what();
        }
        ADD_FAILURE() << "no std::runtime_error";
        return "";
    }
    void startRunning()
    {
        recorder->prepareRecording();
        recorder->startRecording();
        log.clear();
    }

    platform::corefoundation::ManualClock clock{1000.0};
    double savedPauseTimeout = s_pauseInputsTimeout;
    double savedPrepareTimeout = s_prepareTimeout;
    CallLog log;
    std::vector<FakeInput*> inputs;
    std::vector<FakeHandler*> handlers;
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
    StateObserver observer{*recorder};
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(RecorderTest, EveryTransitionCallsHandlersAndInputsInOrder)
{
    recorder->attachObserver(&observer);
    FakeHandler* shared = handler("h");
    input("a", shared);
    input("b", shared);
    EXPECT_EQ(log.entries(), (Log{"h.addVideoInput", "h.addVideoInput"}));
    EXPECT_EQ(recorder->state(), Stopped);

    struct Step {
        void (Recorder::*operation)();
        Log calls;
        int state;
    };
    const Step steps[] = {
        {&Recorder::prepareRecording, {"a.prepare", "b.prepare"}, Prepared},
        {&Recorder::startRecording, {"h.start", "a.start", "b.start"}, Running},
        {&Recorder::pauseRecording, {"h.pausing", "a.pause", "b.pause", "h.pause(0.000000)"}, Paused},
        {&Recorder::unpauseRecording, {"h.unpause", "a.unpause", "b.unpause"}, Running},
        {&Recorder::stopRecording, {"h.stopping", "a.stop", "b.stop", "h.stop"}, Stopped},
        // A stopped recorder takes a new recording.
        {&Recorder::prepareRecording, {"a.prepare", "b.prepare"}, Prepared},
        {&Recorder::startRecording, {"h.start", "a.start", "b.start"}, Running},
        {&Recorder::stopRecording, {"h.stopping", "a.stop", "b.stop", "h.stop"}, Stopped},
    };
    std::vector<int> expectedStates;
    for (Step const& step : steps) {
        log.clear();
        (recorder.get()->*step.operation)();
        EXPECT_EQ(log.entries(), step.calls);
        EXPECT_EQ(recorder->state(), step.state);
        EXPECT_EQ(recorder->isRecording(), step.state == Running);
        EXPECT_EQ(recorder->getNumWrittenFrames(), 0);
        expectedStates.push_back(step.state);
    }
    EXPECT_EQ(observer.seen(), expectedStates);
}

TEST_F(RecorderTest, MisuseIsRefusedWithoutChangeOrNotification)
{
    struct Case {
        std::vector<void (Recorder::*)()> before;
        void (Recorder::*refused)();
        std::string message;
        int state;
    };
    const Case cases[] = {
        {{}, &Recorder::prepareRecording, "preparing a recorder without inputs", Stopped},
        {{&Recorder::prepareRecording, &Recorder::startRecording, &Recorder::pauseRecording},
         &Recorder::pauseRecording, "Trying to pause when already paused", Paused},
        {{&Recorder::prepareRecording, &Recorder::startRecording}, &Recorder::unpauseRecording,
         "Trying to unpause when already running", Running},
    };
    for (Case const& c : cases) {
        Recorder fresh;
        CallLog callLog;
        auto* h = new FakeHandler(callLog, "h");
        h->retain();
        handlers.push_back(h);
        FakeInput* in = new FakeInput(callLog, "a");
        in->retain();
        inputs.push_back(in);
        if (!c.before.empty())
            fresh.addInput(in, h);
        for (auto operation : c.before)
            (fresh.*operation)();
        StateObserver watcher(fresh);
        fresh.attachObserver(&watcher);
        callLog.clear();
        EXPECT_EQ(expectThrow([&] { (fresh.*c.refused)(); }), c.message);
        EXPECT_EQ(fresh.state(), c.state) << c.message;
        EXPECT_TRUE(watcher.seen().empty()) << c.message;
        EXPECT_TRUE(callLog.entries().empty()) << c.message;
        fresh.detachObserver(&watcher);
        if (fresh.state() != Stopped)
            fresh.stopRecording();
    }
}

TEST_F(RecorderTest, PrepareWaitsOnTheEventLoopForALateInput)
{
    FakeInput* sync = input("sync", handler("h1"));
    (void)sync;
    CFAbsoluteTime start = clock.now();
    recorder->prepareRecording();
    EXPECT_EQ(clock.now(), start) << "inputs prepared at once: no event loop run";

    FakeInput* late = input("late", handler("h2"));
    // Prepared by a timer on the host's event loop, 1.2 s after prepareCapture.
    late->onPrepare = [](FakeInput& self) {
        EventLoopTimerRef timer;
        InstallEventLoopTimer(
            GetCurrentEventLoop(), 1.2, 0,
            [](EventLoopTimerRef t, void* data) {
                static_cast<FakeInput*>(data)->setState(Prepared);
                RemoveEventLoopTimer(t);
            },
            &self, &timer);
    };
    start = clock.now();
    recorder->prepareRecording();
    EXPECT_EQ(recorder->state(), Prepared);
    // Three 0.5 s slices: the timer fires in the third.
    EXPECT_NEAR(clock.now() - start, 1.5, 0.05);
}

TEST_F(RecorderTest, PrepareFailsWhenAnInputDoesNotPrepare)
{
    recorder->attachObserver(&observer);
    FakeInput* ready = input("ready", handler("h1"));
    FakeInput* never = input("never", handler("h2"));
    FakeInput* broken = input("broken", handler("h3"));
    never->onPrepare = [](FakeInput&) {};
    broken->onPrepare = [](FakeInput&) {};
    (void)ready;

    CFAbsoluteTime start = clock.now();
    EXPECT_EQ(expectThrow([&] { recorder->prepareRecording(); }), "prepare inputs timeout:never broken \n");
    EXPECT_GT(clock.now() - start, s_prepareTimeout);
    EXPECT_LT(clock.now() - start, s_prepareTimeout + 1.0);
    EXPECT_EQ(recorder->state(), Stopped);
    EXPECT_TRUE(observer.seen().empty());

    // An input that failed while preparing is not waited for.
    broken->onPrepare = [](FakeInput& self) { self.setState(Errored); };
    start = clock.now();
    EXPECT_EQ(expectThrow([&] { recorder->prepareRecording(); }), "prepare inputs timeout:never broken \n");
    EXPECT_LT(clock.now() - start, 0.01);
}

TEST_F(RecorderTest, PausePointIsTheLargestAnswerAndAtLeastZero)
{
    struct Case {
        double first, second, expected;
    };
    const Case cases[] = {{2.0, 3.5, 3.5}, {3.5, 2.0, 3.5}, {-1.0, -2.0, 0.0}, {0.0, 0.0, 0.0}};
    for (Case const& c : cases) {
        Recorder fresh;
        FakeHandler* h1 = handler("h1");
        FakeHandler* h2 = handler("h2");
        h1->pausePoint = c.first;
        h2->pausePoint = c.second;
        for (auto [name, h] : {std::pair{"a", h1}, std::pair{"b", h2}}) {
            auto* in = new FakeInput(log, name);
            in->retain();
            inputs.push_back(in);
            fresh.addInput(in, h);
        }
        fresh.prepareRecording();
        fresh.startRecording();
        fresh.pauseRecording();
        EXPECT_EQ(h1->m_pausedAt, c.expected);
        EXPECT_EQ(h2->m_pausedAt, c.expected);
        fresh.stopRecording();
    }
}

TEST_F(RecorderTest, SecondsRecordedLeaveThePausesOut)
{
    FakeHandler* h = handler("h");
    input("a", h);
    recorder->prepareRecording();
    recorder->startRecording();
    clock.advance(2.0);
    recorder->pauseRecording();
    EXPECT_NEAR(h->m_pausingSeconds, 2.0, 1e-6);
    clock.advance(5.0); // paused: not recorded
    recorder->unpauseRecording();
    clock.advance(1.0);
    recorder->pauseRecording();
    EXPECT_NEAR(h->m_pausingSeconds, 3.0, 1e-6);
    recorder->unpauseRecording();
    recorder->stopRecording();
    // A new start counts from zero again.
    recorder->prepareRecording();
    recorder->startRecording();
    clock.advance(0.5);
    recorder->pauseRecording();
    EXPECT_NEAR(h->m_pausingSeconds, 0.5, 1e-6);
}

TEST_F(RecorderTest, AnInputPausesOnceItsHandlersReachThePausePoint)
{
    struct Case {
        const char* what;
        double written;      // minSecondsRecorded at the first pass
        double bufferLength; // pauseBufferLength
        double pausePoint;
        bool firstPass;
    };
    const Case cases[] = {
        {"nothing written yet never holds back", 0.0, 0.0, 100.0, true},
        {"held-back data reaches the point", 1.0, 1.0, 2.0, true},
        {"held-back data falls short", 1.0, 0.2, 2.0, false},
        {"written data alone reaches the point", 3.0, 0.0, 2.0, true},
    };
    for (Case const& c : cases) {
        Recorder fresh;
        FakeHandler* h = handler("h");
        h->pausePoint = c.pausePoint;
        h->bufferLength = c.bufferLength;
        // The written time grows by 1 s a second of the (manual) clock.
        CFAbsoluteTime base = 0;
        h->minSeconds = [&, c] { return c.written + (clock.now() - base); };
        auto* in = new FakeInput(log, "a");
        in->retain();
        inputs.push_back(in);
        fresh.addInput(in, h);
        fresh.prepareRecording();
        fresh.startRecording();
        base = clock.now();
        fresh.pauseRecording();
        double waited = clock.now() - base;
        EXPECT_EQ(fresh.state(), Paused) << c.what;
        if (c.firstPass) {
            // Even a pause that completes at once runs the event loop for 0.1 s.
            EXPECT_NEAR(waited, 0.1, 0.01) << c.what;
        } else {
            // 0.8 s short: it pauses in the pass after the ninth slice.
            EXPECT_NEAR(waited, 0.9, 0.05) << c.what;
        }
        EXPECT_EQ(h->m_pausedAt, c.pausePoint) << c.what;
        fresh.stopRecording();
        h->minSeconds = [] { return 0.0; };
    }
}

TEST_F(RecorderTest, PauseTimeOutNamesTheWaitingInputsAndResumesTheRecording)
{
    recorder->attachObserver(&observer);
    FakeHandler* quick = handler("quick");
    FakeHandler* stuck = handler("stuck");
    stuck->pausePoint = 10.0;
    stuck->minSeconds = [] { return 1.0; }; // never reaches 10
    FakeInput* a = input("fast", quick);
    FakeInput* b = input("slow", stuck);
    FakeInput* c = input("slower", stuck);
    startRunning();
    observer.states.clear();

    CFAbsoluteTime start = clock.now();
    EXPECT_EQ(expectThrow([&] { recorder->pauseRecording(); }), "pause inputs timeout:slow slower \n");
    EXPECT_GT(clock.now() - start, s_pauseInputsTimeout);
    EXPECT_LT(clock.now() - start, s_pauseInputsTimeout + 0.2);
    EXPECT_EQ(recorder->state(), Running);
    EXPECT_TRUE(observer.seen().empty());
    // Nothing is left half-paused.
    EXPECT_EQ(a->state(), Running);
    EXPECT_EQ(log.count("fast.pause"), 1);
    EXPECT_EQ(log.count("fast.unpause"), 1);
    EXPECT_EQ(log.count("slow.pause"), 0);
    EXPECT_EQ(log.count("slow.unpause"), 0);
    EXPECT_EQ(log.count("quick.unpause"), 1);
    EXPECT_EQ(log.count("stuck.unpause"), 1);
    EXPECT_EQ(quick->m_pausedAt, -1);
    EXPECT_EQ(stuck->m_pausedAt, -1);
    (void)b;
    (void)c;

    // The recording can still be paused once the data catches up.
    stuck->minSeconds = [] { return 10.0; };
    recorder->pauseRecording();
    EXPECT_EQ(recorder->state(), Paused);
}

TEST_F(RecorderTest, APauseCompletingInTheLastSliceIsNoTimeOut)
{
    FakeHandler* h = handler("h");
    h->pausePoint = 10.0;
    CFAbsoluteTime base = 0;
    // Ready from 0.35 s into the wait: in the pass whose slice ends past the time-out.
    h->minSeconds = [&] { return clock.now() - base >= 0.35 ? 10.0 : 1.0; };
    input("a", h);
    startRunning();
    s_pauseInputsTimeout = 0.45;
    base = clock.now();
    recorder->pauseRecording();
    EXPECT_EQ(recorder->state(), Paused);
    EXPECT_GT(clock.now() - base, 0.45);
    EXPECT_EQ(h->m_pausedAt, 10.0);
}

namespace {

// Fails `input` on a thread of its own, as a device callback would.
void failOnAnotherThread(FakeInput* input)
{
    std::thread device([input] { input->fail(); });
    device.join();
}

} // namespace

TEST_F(RecorderTest, AnInputFailingOnItsThreadStopsEverythingOnce)
{
    recorder->attachObserver(&observer);
    StateObserver second(*recorder);
    recorder->attachObserver(&second);
    FakeInput* a = input("a", handler("ha"));
    FakeInput* b = input("b", handler("hb"));
    FakeInput* c = input("c", handler("hc"));
    startRunning();
    observer.states.clear();
    second.states.clear();

    failOnAnotherThread(b);
    EXPECT_EQ(recorder->state(), Errored);
    EXPECT_EQ(a->state(), Stopped);
    EXPECT_EQ(c->state(), Stopped);
    Log calls = log.entries();
    EXPECT_EQ(log.count("a.stop"), 1);
    EXPECT_EQ(log.count("c.stop"), 1);
    EXPECT_EQ(log.count("b.stop"), 0);
    for (std::string h : {"ha", "hb", "hc"}) {
        auto stopping = std::find(calls.begin(), calls.end(), h + ".stopping");
        auto stop = std::find(calls.begin(), calls.end(), h + ".stop");
        ASSERT_NE(stopping, calls.end()) << h;
        ASSERT_NE(stop, calls.end()) << h;
        EXPECT_LT(stopping, stop) << h;
        // stoppingCapture goes to every handler before any input is stopped.
        EXPECT_LT(stopping, std::find(calls.begin(), calls.end(), "a.stop")) << h;
    }
    EXPECT_EQ(observer.seen(), (std::vector<int>{Errored}));
    EXPECT_EQ(second.seen(), (std::vector<int>{Errored}));

    // The same or another input failing again, and the host's stop, stop nothing twice.
    failOnAnotherThread(a);
    log.clear();
    recorder->stopRecording();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(recorder->state(), Stopped);
    EXPECT_EQ(observer.seen(), (std::vector<int>{Errored, Stopped}));
    EXPECT_EQ(recorder->getNumWrittenFrames(), 0);
}

TEST_F(RecorderTest, TwoInputsFailingTogetherStopTheHandlersOnce)
{
    recorder->attachObserver(&observer);
    FakeHandler* shared = handler("h");
    FakeInput* a = input("a", shared);
    FakeInput* b = input("b", shared);
    input("c", shared);
    for (int round = 0; round < 20; ++round) {
        startRunning();
        observer.states.clear();
        std::atomic<bool> go{false};
        std::thread first([&] {
            while (!go) {
            }
            a->fail();
        });
        std::thread second([&] {
            while (!go) {
            }
            b->fail();
        });
        go = true;
        first.join();
        second.join();
        EXPECT_EQ(log.count("h.stopping"), 1);
        EXPECT_EQ(log.count("h.stop"), 1);
        EXPECT_EQ(log.count("c.stop"), 1);
        EXPECT_EQ(recorder->state(), Errored);
        EXPECT_EQ(observer.seen(), (std::vector<int>{Errored}));
        recorder->stopRecording();
    }
}

TEST_F(RecorderTest, AFailureDuringAHostStopEndsItAsAnErrorWithoutADeadlock)
{
    // The input's stopCapture makes its device thread fail and joins it (as a
    // screen input's last write fails on a full disk while the stop drains
    // it): the failure path runs while the host thread is inside
    // stopRecording. Everything is stopped once, and the recording ends as
    // the error it is, not as a clean stop.
    recorder->attachObserver(&observer);
    FakeHandler* h = handler("h");
    FakeInput* a = input("a", h);
    input("b", h);
    a->onStop = [](FakeInput& self) { failOnAnotherThread(&self); };
    startRunning();
    observer.states.clear();
    recorder->stopRecording();
    EXPECT_EQ(recorder->state(), Errored);
    EXPECT_EQ(observer.seen(), (std::vector<int>{Errored}));
    EXPECT_EQ(log.count("h.stopping"), 1);
    EXPECT_EQ(log.count("h.stop"), 1);
    EXPECT_EQ(log.count("b.stop"), 1);

    // The next recording starts afresh and stops cleanly.
    a->onStop = nullptr;
    startRunning();
    observer.states.clear();
    recorder->stopRecording();
    EXPECT_EQ(recorder->state(), Stopped);
    EXPECT_EQ(observer.seen(), (std::vector<int>{Stopped}));
}

TEST_F(RecorderTest, AHandlerFailingToStopKeepsNoOtherFromStoppingAndItsFailurePassesOn)
{
    recorder->attachObserver(&observer);
    // Both fail: whichever the Recorder stops first, the other is still stopped.
    FakeHandler* a = handler("ha");
    FakeHandler* b = handler("hb");
    for (FakeHandler* h : {a, b})
        h->onStop = [](FakeHandler&) { throw std::runtime_error("the disk is full"); };
    input("a", a);
    input("b", b);
    startRunning();
    observer.states.clear();
    EXPECT_EQ(expectThrow([&] { recorder->stopRecording(); }), "the disk is full");
    EXPECT_EQ(log.count("ha.stop"), 1);
    EXPECT_EQ(log.count("hb.stop"), 1);
    EXPECT_EQ(log.count("a.stop"), 1);
    EXPECT_EQ(log.count("b.stop"), 1);
    // A stop that throws changes neither the state nor tells the observers.
    EXPECT_EQ(recorder->state(), Running);
    EXPECT_TRUE(observer.seen().empty());
}

TEST_F(RecorderTest, AFailureDuringAHostOperationIsFinishedByIt)
{
    recorder->attachObserver(&observer);
    FakeHandler* h = handler("h");
    FakeInput* a = input("a", h);
    FakeInput* b = input("b", h);
    // b fails on its device thread while the host starts it.
    b->onStart = [](FakeInput& self) { failOnAnotherThread(&self); };
    recorder->prepareRecording();
    log.clear();
    observer.states.clear();
    recorder->startRecording();
    EXPECT_EQ(recorder->state(), Errored);
    EXPECT_EQ(observer.seen(), (std::vector<int>{Errored}));
    EXPECT_EQ(log.count("h.stopping"), 1);
    EXPECT_EQ(log.count("h.stop"), 1);
    EXPECT_EQ(log.count("a.stop"), 1);
    EXPECT_EQ(log.count("b.stop"), 0);
    EXPECT_EQ(a->state(), Stopped);
}

// Fails `other` on a thread of its own as it is destroyed.
struct FailingOnDestruction : FakeInput {
    FailingOnDestruction(CallLog& log, FakeInput* other) : FakeInput(log, "a"), other(other) {}
    ~FailingOnDestruction() override { failOnAnotherThread(other); }
    FakeInput* other;
};

// A failure arriving while the host clears the inputs (here: as the Recorder
// lets go of another input) is finished by that operation, not left behind to
// stop the next recording.
TEST_F(RecorderTest, AFailureWhileClearingTheInputsDoesNotStopTheNextRecording)
{
    recorder->attachObserver(&observer);
    FakeHandler* h = handler("h");
    auto* b = new FakeInput(log, "b");
    b->retain();
    inputs.push_back(b);
    recorder->addInput(new FailingOnDestruction(log, b), h); // the Recorder holds its only reference
    recorder->addInput(b, h);
    startRunning();
    recorder->clearInputs();
    EXPECT_EQ(recorder->state(), Errored);
    EXPECT_EQ(observer.seen().back(), Errored);

    input("c", handler("hc"));
    log.clear();
    recorder->prepareRecording();
    recorder->startRecording();
    EXPECT_EQ(recorder->state(), Running);
    EXPECT_EQ(log.count("c.stop"), 0) << "the failure of an input gone stopped the next recording";
    recorder->stopRecording();
}

TEST_F(RecorderTest, AFailureWhileWaitingIsNotOverwritten)
{
    enum Wait { Prepare, Pause };
    for (Wait wait : {Prepare, Pause}) {
        Recorder fresh;
        StateObserver watcher(fresh);
        fresh.attachObserver(&watcher);
        CallLog callLog;
        auto* h = new FakeHandler(callLog, "h");
        h->retain();
        handlers.push_back(h);
        h->pausePoint = 10.0;
        h->minSeconds = [] { return 1.0; }; // the pause waits
        auto* a = new FakeInput(callLog, "a");
        auto* b = new FakeInput(callLog, "b");
        for (FakeInput* in : {a, b}) {
            in->retain();
            inputs.push_back(in);
            fresh.addInput(in, h);
        }
        // b's device fails on its thread, reported through the host's event loop.
        auto failLater = [](FakeInput* self) {
            platform::carbon::postToEventLoop(GetCurrentEventLoop(), [self] { failOnAnotherThread(self); });
        };
        if (wait == Prepare) {
            a->onPrepare = [](FakeInput&) {}; // keeps prepare waiting
            b->onPrepare = [&](FakeInput& self) {
                self.setState(Prepared);
                failLater(&self);
            };
            EXPECT_EQ(expectThrow([&] { fresh.prepareRecording(); }), "prepare inputs timeout:a b \n");
        } else {
            fresh.prepareRecording();
            fresh.startRecording();
            failLater(b);
            fresh.pauseRecording();
            EXPECT_EQ(h->m_pausedAt, -1) << "no cut after the failure";
        }
        EXPECT_EQ(fresh.state(), Errored) << wait;
        EXPECT_EQ(watcher.seen().back(), Errored) << wait;
        EXPECT_EQ(callLog.count("a.stop"), 1) << wait;
        EXPECT_EQ(callLog.count("b.stop"), 0) << wait;
        EXPECT_EQ(callLog.count("h.stop"), 1) << wait;
        fresh.detachObserver(&watcher);
    }
}

TEST_F(RecorderTest, AnObserverMayDetachItselfWhenTold)
{
    StateObserver leaving(*recorder);
    leaving.detachSelf = true;
    recorder->attachObserver(&leaving);
    recorder->attachObserver(&observer);
    input("a", handler("h"));
    recorder->prepareRecording();
    recorder->startRecording();
    EXPECT_EQ(leaving.seen(), (std::vector<int>{Prepared}));
    EXPECT_EQ(observer.seen(), (std::vector<int>{Prepared, Running}));
    recorder->stopRecording();
}

TEST_F(RecorderTest, AnInputAddedTwiceIsHeldTwiceAndReleasedTwice)
{
    bool destroyed = false;
    auto* in = new FakeInput(log, "a");
    in->destroyed = &destroyed;
    in->retain();
    recorder->addInput(in);
    recorder->addInput(in);
    EXPECT_EQ(in->retainCountNow(), 3);
    recorder->prepareRecording();
    EXPECT_EQ(log.count("a.prepare"), 2);
    recorder->attachObserver(&observer);
    recorder->startRecording();
    observer.states.clear();
    in->fail(); // attached once: one failure path
    EXPECT_EQ(observer.seen(), (std::vector<int>{Errored}));
    recorder->clearInputs();
    EXPECT_EQ(in->retainCountNow(), 1);
    in->release();
    EXPECT_TRUE(destroyed);
}
