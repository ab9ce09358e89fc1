#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "ZELCapture/ErrorObserver.h"
#include "ZELCapture/ZELException.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"

#include "ActorTestKit.h"

using namespace actortest;
using namespace std::chrono_literals;

namespace {

const std::set<std::string> kPipelineThreads = {"screenTimer", "capture", "handler", "cursorTimer",
                                                "cursorCapture"};

size_t pipelineThreads(std::string const& name)
{
    return threadNames().count(name);
}

struct FailureWatcher : ErrorObserver {
    std::mutex mutex;
    std::condition_variable told;
    int calls = 0;
    std::string thread;
    int stateSeen = -1;
    void observerUpdate(MediaInput* input) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        thread = currentThreadName();
        stateSeen = input->state();
        told.notify_all();
    }
    bool waitForCall()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return told.wait_for(lock, 10s, [this] { return calls > 0; });
    }
};

struct InputRig {
    explicit InputRig(bool withCursor, unsigned fps = 100)
    {
        grabber = new ScriptedGrabber(64, 48, false);
        if (withCursor) {
            cursor = new ScriptedCursor();
            cursor->setImage(4, 4, 0xFFFFFFFF, 0, 0);
        }
        input = std::make_unique<ActorScreenInputToMOVHandler>(grabber, cursor, ZELRectCreate(100, 200, 64, 48), fps,
                                                               kBGRA, 4, false);
        input->setCaptureHandler(&sink);
        input->attachObserver(&watcher);
    }
    ~InputRig()
    {
        sink.release();
        input.reset();
    }

    ScriptedGrabber* grabber;
    ScriptedCursor* cursor = nullptr;
    RecordingSink sink;
    FailureWatcher watcher;
    std::unique_ptr<ActorScreenInputToMOVHandler> input;
};

TEST(ActorScreenInput, DeliversFramesOnTheHandlerThreadAsItself)
{
    InputRig rig(true);
    rig.input->prepareCapture();
    EXPECT_EQ(rig.input->state(), Prepared);
    EXPECT_EQ(rig.grabber->grabs, 0) << "frames only from start on";
    rig.input->startCapture();
    EXPECT_EQ(rig.input->state(), Running);
    ASSERT_TRUE(rig.sink.waitForFrames(5));
    rig.input->stopCapture();
    EXPECT_EQ(rig.input->state(), Stopped);
    int totalPeriods = 0;
    for (auto const& frame : rig.sink.snapshot()) {
        EXPECT_EQ(frame.thread, "handler");
        EXPECT_GE(frame.periods, 1);
        EXPECT_FLOAT_EQ(frame.rate, 100);
        totalPeriods += frame.periods;
    }
    EXPECT_GE(totalPeriods, 5);
    EXPECT_EQ(rig.sink.lastIssuer, static_cast<VideoEventIssuer*>(rig.input.get()));
}

TEST(ActorScreenInput, CursorThreadsRunOnlyWithACursorSource)
{
    for (bool withCursor : {false, true}) {
        SCOPED_TRACE(withCursor ? "with cursor source" : "without cursor source");
        InputRig rig(withCursor);
        rig.input->prepareCapture();
        EXPECT_EQ(pipelineThreads("capture"), 1u);
        EXPECT_EQ(pipelineThreads("handler"), 1u);
        EXPECT_EQ(pipelineThreads("screenTimer"), 1u);
        EXPECT_EQ(pipelineThreads("cursorCapture"), withCursor ? 1u : 0u);
        EXPECT_EQ(pipelineThreads("cursorTimer"), withCursor ? 1u : 0u);
        rig.input->startCapture();
        ASSERT_TRUE(rig.sink.waitForFrames(3));
        rig.input->stopCapture();
        if (withCursor) {
            EXPECT_GT(rig.cursor->reads, 0) << "the cursor is watched from prepare on";
        } else {
            for (auto const& frame : rig.sink.snapshot())
                EXPECT_FALSE(frame.hasCursorImage);
        }
    }
}

// The cursor image is read at prepare, so even the first frame of a recording
// has it; a fast timer makes the first tick race the cursor thread's first look.
TEST(ActorScreenInput, TheFirstFrameOfEveryRecordingCarriesTheCursorImage)
{
    InputRig rig(true, 1000);
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        const size_t before = rig.sink.snapshot().size();
        rig.input->prepareCapture();
        rig.input->startCapture();
        ASSERT_TRUE(rig.sink.waitForFrames(before + 1));
        rig.input->stopCapture();
        auto const frames = rig.sink.snapshot();
        ASSERT_GT(frames.size(), before);
        EXPECT_TRUE(frames[before].hasCursorImage);
        EXPECT_NE(frames[before].cursorId, 0u);
    }
}

TEST(ActorScreenInput, PauseWaitsForTheLastBufferToComeHome)
{
    InputRig rig(false);
    rig.input->prepareCapture();
    rig.sink.hold();
    rig.input->startCapture();
    ASSERT_TRUE(rig.sink.waitForFrames(1));
    auto paused = std::async(std::launch::async, [&] { rig.input->pauseCapture(); });
    EXPECT_EQ(paused.wait_for(200ms), std::future_status::timeout) << "paused with a buffer still out";
    rig.sink.release();
    EXPECT_EQ(paused.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(rig.input->state(), Paused);
    // While paused nothing is captured.
    const int grabs = rig.grabber->grabs;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.grabber->grabs, grabs);
    rig.input->unpauseCapture();
    const size_t before = rig.sink.snapshot().size();
    ASSERT_TRUE(rig.sink.waitForFrames(before + 2));
    rig.input->stopCapture();
}

TEST(ActorScreenInput, StopWhilePausedEndsEveryPipelineThread)
{
    InputRig rig(true);
    rig.input->prepareCapture();
    rig.input->startCapture();
    ASSERT_TRUE(rig.sink.waitForFrames(2));
    rig.input->pauseCapture();
    rig.input->stopCapture();
    EXPECT_EQ(rig.input->state(), Stopped);
    for (auto const& name : kPipelineThreads)
        EXPECT_EQ(pipelineThreads(name), 0u) << name;
    rig.input->stopCapture(); // twice is harmless
}

TEST(ActorScreenInput, RecordingAgainAfterStopDeliversFrames)
{
    InputRig rig(true);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        rig.input->prepareCapture();
        rig.input->startCapture();
        ASSERT_TRUE(rig.sink.waitForFrames(static_cast<size_t>(round) * 4));
        rig.input->stopCapture();
    }
    // The frames come in the ring's own slots, each a distinct buffer, taken in turn.
    std::set<CaptureBuffer*> slots;
    for (auto const& frame : rig.sink.snapshot())
        slots.insert(frame.slot);
    EXPECT_EQ(slots.size(), 4u) << "the ring's default size";
}

TEST(ActorScreenInput, OperationsBeforePrepareDoNothing)
{
    InputRig rig(true);
    auto done = std::async(std::launch::async, [&] {
        rig.input->pauseCapture();
        rig.input->unpauseCapture();
        rig.input->startCapture();
        rig.input->stopCapture();
    });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "blocked waiting for a pipeline that never ran";
    EXPECT_EQ(rig.input->state(), Stopped);
    EXPECT_EQ(pipelineThreads("capture"), 0u);
}

TEST(ActorScreenInput, RefusesRatesOutsideOneToAThousand)
{
    for (unsigned fps : {0u, 1001u, 5000u}) {
        auto* grabber = new ScriptedGrabber(8, 8, false);
        grabber->retain();
        EXPECT_THROW(ActorScreenInputToMOVHandler(grabber, nullptr, ZELRectCreate(0, 0, 8, 8), fps, kBGRA, 4, false),
                     ZELException)
            << fps;
        grabber->release();
    }
    for (unsigned fps : {1u, 1000u}) {
        auto* grabber = new ScriptedGrabber(8, 8, false);
        EXPECT_NO_THROW(ActorScreenInputToMOVHandler(grabber, nullptr, ZELRectCreate(0, 0, 8, 8), fps, kBGRA, 4,
                                                     false))
            << fps;
    }
}

TEST(ActorScreenInput, ReportsItsAreaAtTheOriginAndItsSink)
{
    InputRig rig(false);
    tagZELRect rect = rig.input->getRect();
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 64);
    EXPECT_EQ(rect.height, 48);
    EXPECT_EQ(rig.input->getPixelFormat(), kBGRA);
    EXPECT_EQ(rig.input->getBytesPerPixel(), 4u);
    EXPECT_FALSE(rig.input->isFlipped());
    EXPECT_EQ(rig.input->name(), "ActorScreenInputToMOVHandler");
    std::set<CaptureHandler*> handlers;
    rig.input->getCaptureHandlers(&handlers);
    EXPECT_EQ(handlers, std::set<CaptureHandler*>{&rig.sink});

    auto* grabber = new ScriptedGrabber(8, 8, true);
    ActorScreenInputToMOVHandler unwired(grabber, nullptr, ZELRectCreate(0, 0, 8, 8), 10, kBGRA, 4, false);
    std::set<CaptureHandler*> none;
    unwired.getCaptureHandlers(&none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(unwired.isFlipped());
}

TEST(ActorScreenInputFailure, AFailureOnAPipelineThreadFailsTheInputWithoutEndingTheProcess)
{
    struct Case {
        const char* name;
        int failingGrab;
        int failingFrame;
        const char* failingThread;
    };
    for (auto const& c : {Case{"grab", 3, 0, "capture"}, Case{"sink", 0, 2, "handler"}}) {
        SCOPED_TRACE(c.name);
        InputRig rig(true);
        rig.grabber->failOnGrab = c.failingGrab;
        rig.sink.throwOnFrame = c.failingFrame;
        rig.input->prepareCapture();
        rig.input->startCapture();
        ASSERT_TRUE(rig.watcher.waitForCall());
        EXPECT_EQ(rig.watcher.thread, c.failingThread);
        EXPECT_EQ(rig.watcher.stateSeen, Errored);
        EXPECT_EQ(rig.input->state(), Errored);
        auto done = std::async(std::launch::async, [&] {
            rig.input->pauseCapture();
            rig.input->unpauseCapture();
            rig.input->stopCapture();
        });
        ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(rig.input->state(), Errored);
        EXPECT_EQ(rig.watcher.calls, 1);
        for (auto const& name : kPipelineThreads)
            EXPECT_EQ(pipelineThreads(name), 0u) << name;
    }
}

} // namespace
