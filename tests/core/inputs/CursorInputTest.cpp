#include "core/inputs/CursorInput.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ZELCapture/CaptureState.h"
#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CursorBuffer.h"
#include "support/IdleCaptureHandler.h"
#include "support/Retained.h"
#include "support/ScreenInputDoubles.h"

using namespace ZELCapture;
using zeltest::Retained;
using zeltest::ScriptedCursorCapture;
using zeltest::ScriptedScreenCapture;

namespace {

// The framework leaves these three to the host.
class HostCursorInput : public CursorInput {
public:
    using CursorInput::CursorInput;
    void getCaptureHandlers(std::set<CaptureHandler*>* handlers) override
    {
        if (m_captureHandler)
            handlers->insert(m_captureHandler);
    }
    int state() const override { return Stopped; }
    std::string name() const override { return "HostCursorInput"; }
};

struct CursorSample {
    CursorInput* input;
    int32_t periods;
    float rate;
    CGPoint position;
};

class RecordingCursorHandler : public zeltest::IdleCaptureHandler<CursorCaptureHandler> {
public:

    void cursorEvent(CursorInput* input, CaptureBuffer* buffer) override
    {
        CursorBuffer* cursor = buffer->getCursorBuffer();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_samples.push_back({input, buffer->m_periods, buffer->m_rate, cursor->m_position});
        }
        m_arrived.notify_all();
    }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(20), [&] { return m_samples.size() >= n; });
    }
    std::vector<CursorSample> samples()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<CursorSample> m_samples;
};

struct CursorRig {
    explicit CursorRig(float rate = 200)
        : screen(new ScriptedScreenCapture(64, 40)),
          cursor(new ScriptedCursorCapture()),
          handler(new RecordingCursorHandler()),
          input(new HostCursorInput(cursor.get(), rate, screen.get()))
    {
        input->setCaptureHandler(handler.get());
    }
    Retained<ScriptedScreenCapture> screen;
    Retained<ScriptedCursorCapture> cursor;
    Retained<RecordingCursorHandler> handler;
    Retained<HostCursorInput> input;
};

TEST(CursorInput, SamplesTheCursorEveryPeriodThroughPauses)
{
    CursorRig rig;
    EXPECT_NE(rig.cursor->mouseLocationCapture(), nullptr); // given one by the input
    rig.input->prepareCapture();
    rig.input->startCapture();
    ASSERT_TRUE(rig.handler->waitFor(3));
    rig.input->pauseCapture();
    size_t atPause = rig.handler->count();
    ASSERT_TRUE(rig.handler->waitFor(atPause + 3)) << "the cursor thread must go on through a pause";
    rig.input->unpauseCapture();
    rig.input->stopCapture();
    size_t atStop = rig.handler->count();

    std::vector<CursorSample> samples = rig.handler->samples();
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(samples[i].input, rig.input.get());
        EXPECT_GE(samples[i].periods, 1);
        EXPECT_EQ(samples[i].rate, 200.0f);
        EXPECT_EQ(samples[i].position.x, float(i + 1)); // one capture per sample, in order
        EXPECT_EQ(samples[i].position.y, 40.0f - 10.0f); // placed by the screen capture
    }
    EXPECT_EQ(rig.screen->m_mouseCalls.load(), int(atStop));
    EXPECT_EQ(rig.handler->count(), atStop); // nothing after the stop
}

TEST(CursorInput, HandlerRules)
{
    CursorRig rig;
    try {
        rig.input->setCaptureHandler(nullptr);
        FAIL() << "a null handler was taken";
    } catch (ZELException const& e) {
        EXPECT_STREQ(e.what(), "Setting MediaInput's capture handler to NULL.");
    }
    EXPECT_EQ(rig.input->captureHandler(), rig.handler.get());
    int32_t before = rig.handler->retainCount();
    rig.input->setCaptureHandler(rig.handler.get()); // the one it holds: nothing changes
    EXPECT_EQ(rig.handler->retainCount(), before);

    Retained<RecordingCursorHandler> other(new RecordingCursorHandler());
    rig.input->setCaptureHandler(other.get());
    EXPECT_EQ(rig.handler->retainCount(), before - 1);

    Retained<ScriptedScreenCapture> screen(new ScriptedScreenCapture());
    Retained<ScriptedCursorCapture> cursor(new ScriptedCursorCapture());
    Retained<HostCursorInput> bare(new HostCursorInput(cursor.get(), 30, screen.get()));
    EXPECT_THROW(bare->prepareCapture(), ZELException);
    bare->stopCapture(); // no thread: nothing happens
}

TEST(CursorInput, PrepareWhileCapturingIsRefused)
{
    CursorRig rig;
    rig.input->prepareCapture();
    rig.input->prepareCapture(); // not started yet: the new thread replaces the old
    rig.input->startCapture();
    ASSERT_TRUE(rig.handler->waitFor(2));
    EXPECT_THROW(rig.input->prepareCapture(), ZELException);
    ASSERT_TRUE(rig.handler->waitFor(rig.handler->count() + 2)) << "the running thread was disturbed";
    rig.input->stopCapture();
    // A second recording.
    size_t first = rig.handler->count();
    rig.input->prepareCapture();
    rig.input->startCapture();
    ASSERT_TRUE(rig.handler->waitFor(first + 2));
    rig.input->stopCapture();
}

TEST(CursorInput, StopRightAfterStartNeverHangs)
{
    CursorRig rig(1000);
    for (int cycle = 0; cycle < 300; ++cycle) {
        rig.input->prepareCapture();
        rig.input->startCapture();
        rig.input->stopCapture();
    }
    EXPECT_EQ(rig.handler->count(), size_t(rig.cursor->m_calls.load()));
}

TEST(CursorInput, ReleasedWithoutStopEndsItsThread)
{
    Retained<ScriptedScreenCapture> screen(new ScriptedScreenCapture());
    Retained<ScriptedCursorCapture> cursor(new ScriptedCursorCapture());
    Retained<RecordingCursorHandler> handler(new RecordingCursorHandler());
    int32_t handlerCount = handler->retainCount();
    {
        Retained<HostCursorInput> input(new HostCursorInput(cursor.get(), 500, screen.get()));
        input->setCaptureHandler(handler.get());
        input->prepareCapture();
        input->startCapture();
        ASSERT_TRUE(handler->waitFor(2));
    }
    // The input and its thread are gone: neither kept the other alive.
    EXPECT_EQ(handler->retainCount(), handlerCount);
    EXPECT_EQ(cursor->retainCount(), 1);
    EXPECT_EQ(handler->count(), size_t(cursor->m_calls.load()));
}

} // namespace
