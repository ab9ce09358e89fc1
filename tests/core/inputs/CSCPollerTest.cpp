#include "core/inputs/CSCPoller.h"

#include <gtest/gtest.h>

#include <set>

#include "ZELCapture/PollingInput.h"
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

struct PollerRig {
    explicit PollerRig(bool withCursor = true)
        : screen(new ScriptedScreenCapture(48, 16)),
          cursor(new ScriptedCursorCapture()),
          handler(new RecordingVideoHandler()),
          poller(new CSCPoller(screen.get(), withCursor ? cursor.get() : nullptr, tagZELRect{5, 6, 48, 16}, 25,
                               kZELPixelFormatBGRA, 4))
    {
        poller->setCaptureHandler(handler.get());
    }
    Retained<ScriptedScreenCapture> screen;
    Retained<ScriptedCursorCapture> cursor;
    Retained<RecordingVideoHandler> handler;
    Retained<CSCPoller> poller;
};

std::vector<uint32_t> grabsOf(RecordingVideoHandler const& handler)
{
    std::vector<uint32_t> grabs;
    for (ReceivedFrame const& f : handler.frames())
        grabs.push_back(f.grab);
    return grabs;
}

std::vector<uint32_t> oneTo(int n)
{
    std::vector<uint32_t> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(uint32_t(i));
    return v;
}

TEST(CSCPoller, ReportsWhatItWasGivenAndRegistersWithItsHandler)
{
    PollerRig rig;
    ASSERT_EQ(rig.handler->m_inputs.size(), 1u);
    EXPECT_EQ(rig.handler->m_inputs[0], static_cast<VideoEventIssuer*>(rig.poller.get()));
    EXPECT_EQ(rig.poller->captureHandler(), static_cast<CaptureHandler*>(rig.handler.get()));
    tagZELRect rect = rig.poller->getRect();
    EXPECT_EQ(rect.x, 5);
    EXPECT_EQ(rect.y, 6);
    EXPECT_EQ(rig.poller->getFrameRate(), 25u);
    EXPECT_EQ(rig.poller->getPixelFormat(), uint32_t(kZELPixelFormatBGRA));
    EXPECT_EQ(rig.poller->getBytesPerPixel(), 4u);
    EXPECT_FALSE(rig.poller->isFlipped());
    CaptureBufferArray* ring = rig.poller->captureBuffers();
    ASSERT_EQ(ring->count(), 2);
    EXPECT_NE(ring->at(0)->getCursorBuffer(), nullptr);
    EXPECT_EQ(ring->at(0)->getFrameBuffer()->m_width, 48u);
}

TEST(CSCPoller, OnePeriodByHand)
{
    PollerRig rig;
    rig.poller->poll(30.0);
    rig.poller->onMissedPolls(2, 30.0);
    rig.poller->write();
    ASSERT_EQ(rig.handler->count(), 1u);
    ReceivedFrame f = rig.handler->frames()[0];
    EXPECT_EQ(f.grab, 1u);
    EXPECT_EQ(f.periods, 3);
    EXPECT_EQ(f.rate, 30.0f);
    EXPECT_EQ(f.issuer, static_cast<VideoEventIssuer*>(rig.poller.get()));
    EXPECT_EQ(f.cursorPosition.x, 1.0f);
    EXPECT_EQ(f.cursorPosition.y, 16.0f - 10.0f);
    EXPECT_EQ(rig.screen->m_preps.load(), 1);

    // Nothing waits after a flush, and nothing is written twice.
    rig.poller->flushBuffers();
    rig.poller->write();
    rig.poller->write();
    EXPECT_EQ(rig.handler->count(), 1u);

    // Polling again starts afresh.
    rig.poller->poll(30.0);
    rig.poller->onMissedPolls(0, 30.0);
    rig.poller->write();
    ASSERT_EQ(rig.handler->count(), 2u);
    EXPECT_EQ(rig.handler->frames()[1].grab, 2u);
    EXPECT_EQ(rig.handler->frames()[1].periods, 1);
}

TEST(CSCPoller, WithoutCursorCaptureFramesOnly)
{
    PollerRig rig(false);
    EXPECT_EQ(rig.poller->captureBuffers()->at(0)->getCursorBuffer(), nullptr);
    for (int i = 0; i < 3; ++i) {
        rig.poller->poll(10.0);
        rig.poller->onMissedPolls(0, 10.0);
        rig.poller->write();
    }
    EXPECT_EQ(rig.screen->m_mouseCalls.load(), 0);
    EXPECT_EQ(grabsOf(*rig.handler), oneTo(3));
    EXPECT_FALSE(rig.handler->frames()[0].hasCursor);
}

TEST(CSCPoller, UnderAPollingInputEveryFrameArrivesOnceAcrossRecordings)
{
    PollerRig rig;
    Retained<PollingInput> input(new PollingInput(200.0));
    input->addPoller(rig.poller.get());
    std::set<CaptureHandler*> handlers;
    input->getCaptureHandlers(&handlers);
    EXPECT_EQ(handlers, (std::set<CaptureHandler*>{rig.handler.get()}));

    for (int recording = 0; recording < 3; ++recording) {
        size_t before = rig.handler->count();
        input->prepareCapture();
        input->startCapture();
        ASSERT_TRUE(rig.handler->waitFor(before + 5));
        if (recording == 1) {
            input->pauseCapture();
            input->unpauseCapture();
            ASSERT_TRUE(rig.handler->waitFor(before + 8));
        }
        input->stopCapture();
        // Every poll of this recording reached the handler once, the last one too.
        EXPECT_EQ(grabsOf(*rig.handler), oneTo(rig.screen->m_grabs.load())) << "recording " << recording;
    }
    for (ReceivedFrame const& f : rig.handler->frames()) {
        EXPECT_EQ(f.rate, 200.0f);
        EXPECT_GE(f.periods, 1);
    }
}

TEST(CSCPoller, StartStopCyclesNeverHang)
{
    PollerRig rig;
    Retained<PollingInput> input(new PollingInput(1000.0));
    input->addPoller(rig.poller.get());
    for (int cycle = 0; cycle < 300; ++cycle) {
        input->prepareCapture();
        input->startCapture();
        input->stopCapture();
    }
    EXPECT_EQ(grabsOf(*rig.handler), oneTo(rig.screen->m_grabs.load()));
}

TEST(CSCPollerDeathTest, SecondHandlerIsABrokenInvariant)
{
    PollerRig rig;
    Retained<RecordingVideoHandler> other(new RecordingVideoHandler());
    EXPECT_DEATH(rig.poller->setCaptureHandler(other.get()), "m_captureHandler == NULL");
}

} // namespace
