#include "core/inputs/CSC2Thread.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ZELCapture/CaptureState.h"
#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBufferArray.h"
#include "support/Retained.h"
#include "support/ScreenInputDoubles.h"

using namespace ZELCapture;
using zeltest::ReceivedFrame;
using zeltest::RecordingVideoHandler;
using zeltest::Retained;
using zeltest::ScriptedCursorCapture;
using zeltest::ScriptedScreenCapture;

namespace {

struct Rig {
    explicit Rig(float rate = 200, int ringSize = 3, std::set<int> failing = {}, int newImageAt = 1,
                 bool withCursor = true)
        : screen(new ScriptedScreenCapture(64, 32, std::move(failing))),
          cursor(new ScriptedCursorCapture(newImageAt)),
          handler(new RecordingVideoHandler()),
          input(new CSC2Thread(screen.get(), withCursor ? cursor.get() : nullptr, rate, false, 0, ringSize))
    {
        input->setCaptureHandler(handler.get());
    }
    Retained<ScriptedScreenCapture> screen;
    Retained<ScriptedCursorCapture> cursor;
    Retained<RecordingVideoHandler> handler;
    Retained<CSC2Thread> input;
};

// Every grab that succeeded reached the handler once, in grab order.
void expectEveryGrabOnceInOrder(Rig const& rig, std::set<int> const& failing = {})
{
    std::vector<ReceivedFrame> frames = rig.handler->frames();
    std::vector<uint32_t> expected;
    for (int grab = 1; grab <= rig.screen->m_grabs.load(); ++grab)
        if (!failing.count(grab))
            expected.push_back(uint32_t(grab));
    std::vector<uint32_t> got;
    for (ReceivedFrame const& f : frames)
        got.push_back(f.grab);
    EXPECT_EQ(got, expected);
}

TEST(CSC2Thread, StatesThroughARecording)
{
    Rig rig;
    EXPECT_EQ(rig.input->state(), Stopped);
    EXPECT_EQ(rig.input->name(), "CSC2Thread");
    EXPECT_FALSE(rig.input->hasTextData());
    rig.input->prepareCapture();
    EXPECT_EQ(rig.input->state(), Prepared);
    rig.input->startCapture();
    EXPECT_EQ(rig.input->state(), Running);
    ASSERT_TRUE(rig.handler->waitFor(3));
    rig.input->pauseCapture();
    EXPECT_EQ(rig.input->state(), Paused);
    size_t atPause = rig.handler->count();
    rig.input->unpauseCapture();
    EXPECT_EQ(rig.input->state(), Running);
    ASSERT_TRUE(rig.handler->waitFor(atPause + 3));
    rig.input->stopCapture();
    EXPECT_EQ(rig.input->state(), Stopped);
    expectEveryGrabOnceInOrder(rig);
}

TEST(CSC2Thread, PauseThenStopAndStopWithoutStart)
{
    Rig rig;
    rig.input->prepareCapture();
    rig.input->stopCapture(); // only prepared: nothing to end
    EXPECT_EQ(rig.input->state(), Stopped);
    EXPECT_EQ(rig.handler->count(), 0u);

    rig.input->prepareCapture();
    rig.input->startCapture();
    ASSERT_TRUE(rig.handler->waitFor(2));
    rig.input->pauseCapture();
    size_t atPause = rig.handler->count();
    rig.input->stopCapture(); // the pause ended the threads already
    EXPECT_EQ(rig.input->state(), Stopped);
    EXPECT_EQ(rig.handler->count(), atPause);
    rig.input->stopCapture(); // a second stop is harmless
    expectEveryGrabOnceInOrder(rig);
}

TEST(CSC2Thread, RefusesToPrepareWithoutHandlerOrWhileRunning)
{
    Retained<ScriptedScreenCapture> screen(new ScriptedScreenCapture());
    Retained<CSC2Thread> bare(new CSC2Thread(screen.get(), nullptr, 30, false, 0, 2));
    EXPECT_THROW(bare->prepareCapture(), ZELException);
    EXPECT_EQ(bare->state(), Stopped);

    Rig rig;
    rig.input->prepareCapture();
    rig.input->startCapture();
    EXPECT_THROW(rig.input->prepareCapture(), ZELException);
    rig.input->stopCapture();

    Retained<CSC2Thread> noRate(new CSC2Thread(screen.get(), nullptr, 0, false, 0, 2));
    noRate->setCaptureHandler(rig.handler.get());
    EXPECT_THROW(noRate->prepareCapture(), ZELException);
}

TEST(CSC2Thread, RingFollowsTheCapturesAndIsAttached)
{
    for (bool withCursor : {true, false}) {
        Rig rig(200, 4, {}, 1, withCursor);
        CaptureBufferArray* ring = rig.input->captureBuffers();
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(rig.screen->m_attached, ring);
        ASSERT_EQ(ring->count(), 4);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(ring->at(i)->getFrameBuffer(), nullptr);
            EXPECT_EQ(ring->at(i)->getFrameBuffer()->m_width, 64u);
            EXPECT_EQ(ring->at(i)->getFrameBuffer()->m_height, 32u);
            EXPECT_EQ(ring->at(i)->getCursorBuffer() != nullptr, withCursor);
        }
        tagZELRect rect = rig.input->getRect();
        EXPECT_EQ(rect.width, 64);
        EXPECT_EQ(rect.height, 32);
        EXPECT_EQ(rig.input->getPixelFormat(), uint32_t(kZELPixelFormatBGRA));
        EXPECT_EQ(rig.input->getFrameRate(), 200u);

        rig.input->prepareCapture();
        rig.input->startCapture();
        ASSERT_TRUE(rig.handler->waitFor(5));
        rig.input->stopCapture();
        // Each tick prepares with no frame, grabs, then places the cursor.
        EXPECT_EQ(rig.screen->m_preps.load(), rig.screen->m_grabs.load());
        EXPECT_EQ(rig.screen->m_mouseCalls.load(), withCursor ? rig.screen->m_grabs.load() : 0);
        for (ReceivedFrame const& f : rig.handler->frames()) {
            EXPECT_EQ(f.issuer, static_cast<VideoEventIssuer*>(rig.input.get()));
            EXPECT_EQ(f.hasCursor, withCursor);
            EXPECT_EQ(f.rate, 200.0f);
        }
    }
}

TEST(CSC2Thread, FramesCarryIncreasingTimesAndTheirOwnCursor)
{
    Rig rig(100);
    rig.input->prepareCapture();
    rig.input->startCapture();
    ASSERT_TRUE(rig.handler->waitFor(10));
    rig.input->stopCapture();
    std::vector<ReceivedFrame> frames = rig.handler->frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(frames[i].periods, 1);
        if (i > 0) {
            EXPECT_GT(frames[i].captureTime, frames[i - 1].captureTime);
        }
        // The cursor of the tick that grabbed the frame, in frame coordinates.
        EXPECT_EQ(frames[i].cursorPosition.x, float(frames[i].grab));
        EXPECT_EQ(frames[i].cursorPosition.y, 32.0f - 10.0f);
    }
    expectEveryGrabOnceInOrder(rig);
}

TEST(CSC2Thread, SlowWriterStretchesThePeriodsOfLaterFrames)
{
    // Two slots, a handler that takes three frame periods per frame.
    Rig rig(50, 2);
    rig.handler->m_delay = std::chrono::milliseconds(60);
    rig.input->prepareCapture();
    rig.input->startCapture();
    ASSERT_TRUE(rig.handler->waitFor(6));
    rig.input->stopCapture();
    std::vector<ReceivedFrame> frames = rig.handler->frames();
    int stretched = 0;
    for (size_t i = 2; i < frames.size(); ++i)
        stretched += frames[i].periods > 1;
    EXPECT_GT(stretched, 0) << "the capture thread waited for the writer without counting the periods";
    expectEveryGrabOnceInOrder(rig);
}

struct FailureCase {
    const char* name;
    std::set<int> failing;         // grabs that fail
    int newImageAt;                // cursor call that sees a new image
    std::set<uint32_t> changedAt;  // grabs of the frames that must report a changed cursor
    std::set<uint32_t> stretchedAt; // grabs of the frames that also stand for failed ticks
};

TEST(CSC2Thread, FailedGrabsLeaveNoStaleCursor)
{
    const FailureCase cases[] = {
        {"NewImageOnTheFailedTick", {3}, 3, {1, 4}, {4}},
        {"TwoFailuresInARow", {3, 4}, 3, {1, 5}, {5}},
        {"NewImageLaterThanTheFailure", {2}, 5, {1, 5}, {3}},
        {"FailureWithoutNewImage", {4}, 100, {1}, {5}},
    };
    for (FailureCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // One slot, so one cursor buffer: a capture reports a new image once per buffer.
        Rig rig(100, 1, c.failing, c.newImageAt);
        rig.input->prepareCapture();
        rig.input->startCapture();
        ASSERT_TRUE(rig.handler->waitFor(10));
        rig.input->stopCapture();
        std::vector<ReceivedFrame> frames = rig.handler->frames();
        std::set<uint32_t> changed;
        for (ReceivedFrame const& f : frames) {
            // Each frame carries the cursor captured on its own tick, also after a failure.
            EXPECT_EQ(f.cursorPosition.x, float(f.grab)) << "grab " << f.grab;
            if (f.cursorChanged)
                changed.insert(f.grab);
            if (c.stretchedAt.count(f.grab)) {
                EXPECT_GE(f.periods, 1 + int(c.failing.size())) << "grab " << f.grab;
            }
        }
        EXPECT_EQ(changed, c.changedAt);
        expectEveryGrabOnceInOrder(rig, c.failing);
    }
}

TEST(CSC2Thread, StartStopCyclesNeverHangOrRepeatFrames)
{
    Rig rig(1000, 2);
    for (int cycle = 0; cycle < 300; ++cycle) {
        rig.input->prepareCapture();
        rig.input->startCapture();
        if (cycle % 3 == 1) {
            rig.input->pauseCapture();
            rig.input->unpauseCapture();
        }
        if (cycle % 5 == 2)
            rig.input->pauseCapture();
        rig.input->stopCapture();
        ASSERT_EQ(rig.input->state(), Stopped);
    }
    expectEveryGrabOnceInOrder(rig);
}

TEST(CSC2Thread, ReleasedWhileRunningStopsFirst)
{
    Retained<ScriptedScreenCapture> screen(new ScriptedScreenCapture());
    Retained<RecordingVideoHandler> handler(new RecordingVideoHandler());
    {
        Retained<CSC2Thread> input(new CSC2Thread(screen.get(), nullptr, 500, false, 0, 2));
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        ASSERT_TRUE(handler->waitFor(2));
    }
    size_t after = handler->count();
    int grabs = screen->m_grabs.load();
    EXPECT_EQ(after, size_t(grabs)); // every grab written, the threads gone
}

} // namespace
