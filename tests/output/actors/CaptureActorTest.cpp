#include <gtest/gtest.h>

#include <array>

#include <boost/make_shared.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "core/foundation/Buffer.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CaptureActor.h"
#include "output/actors/CaptureActorUnifiedBuffers.h"
#include "output/actors/CompressedCaptureBuffer.h"

#include "ActorTestKit.h"

using namespace actortest;
using namespace ZELCapture::ScreenPipeline;

namespace {

constexpr double kFps = 8; // a period of 1/8 s is exact in binary, so tick times are exact
constexpr double kPeriod = 1.0 / kFps;
constexpr double kStart = 1000.0;

// Runs the actor's handler on the test thread, so every step is deterministic.
class DrivenCaptureActor : public CaptureActor {
public:
    using CaptureActor::CaptureActor;
    void deliver(ActorLib::Message* message) { handleMessage(message); }
    void deliver(int code)
    {
        ActorLib::Message message(nullptr, code);
        handleMessage(&message);
    }
};

struct Pipeline {
    explicit Pipeline(bool withCursor = false, bool burnIn = false, bool flipped = false, unsigned bufferCount = 2,
                      ScriptedGrabber* customGrabber = nullptr)
        : format(frameFormat(32, 24)),
          buffers(&format, static_cast<int>(bufferCount), withCursor ? 3 : 1)
    {
        grabber = customGrabber ? customGrabber : new ScriptedGrabber(32, 24, flipped);
        if (withCursor)
            cursor = new ScriptedCursor();
        actor = std::make_unique<DrivenCaptureActor>(grabber, cursor, kFps, static_cast<int>(bufferCount), burnIn);
        actor->addListener(kCapturedFrame, &out, kCapturedFrame);
        actor->addListener(kDrained, &out, kPaused);
        actor->addListener(kCursorTaken, &out, kCursorTaken);
        for (unsigned i = 0; i < bufferCount; ++i)
            giveBack(buffers.at(static_cast<int>(i)));
    }

    void giveBack(CaptureBuffer* buffer)
    {
        ActorLib::TypedMessage<CaptureBuffer> message(kBufferFree, ActorLib::unique_ptr<CaptureBuffer>(buffer));
        actor->deliver(&message);
    }
    // Ticks at `periods` periods after the start; answers the captured frame's buffer, if any.
    CaptureBuffer* tickAt(double periods)
    {
        clock.clock.set(kStart + periods * kPeriod);
        actor->deliver(kFrameTick);
        return takeFrame();
    }
    // The frame captured by the last message, if any; other codes are kept.
    CaptureBuffer* takeFrame()
    {
        CaptureBuffer* frame = nullptr;
        for (auto& message : out.take()) {
            if (message.code == kCapturedFrame)
                frame = ActorLib::safe_cast<CaptureBuffer>(&message);
            else
                other.push_back(message.code);
        }
        return frame;
    }
    std::vector<int> takeOther()
    {
        for (auto& message : out.take())
            other.push_back(message.code);
        std::vector<int> codes;
        codes.swap(other);
        return codes;
    }
    void sendCursorImage(CursorBuffer* image)
    {
        auto* carrier = new ZELCapture::Buffer<CursorBuffer*>();
        carrier->m_value = image;
        ActorLib::TypedMessage<ZELCapture::Buffer<CursorBuffer*>> message(
            kCursorImage, ActorLib::unique_ptr<ZELCapture::Buffer<CursorBuffer*>>(carrier));
        actor->deliver(&message);
    }

    ManualClockScope clock{kStart};
    tagZELImageFormat format;
    CaptureBufferArray buffers;
    ScriptedGrabber* grabber = nullptr;
    ScriptedCursor* cursor = nullptr;
    std::unique_ptr<DrivenCaptureActor> actor;
    CollectingReceiver out;
    std::vector<int> other;
};

// One step of a tick table: a tick, a pause or a return of every held buffer
// at a time (in periods), and the periods of the frame it should capture
// (nullopt: none); or a resume at a time.
struct Step {
    enum Kind { Tick, ReturnAll, Pause, Resume } kind;
    double at = 0;
    std::optional<int> periods = std::nullopt;
};

Step tick(double at, std::optional<int> periods) { return Step{Step::Tick, at, periods}; }
Step pauseAt(double at, std::optional<int> finalPeriods) { return Step{Step::Pause, at, finalPeriods}; }
Step resumeAt(double at) { return Step{Step::Resume, at}; }
Step returnAllAt(double at, std::optional<int> periods = std::nullopt) { return Step{Step::ReturnAll, at, periods}; }

// Periods are counted to the nearest whole one: from the first tick, or from
// the instant of the resume that starts each segment; a pause ends the
// segment with a frame for the periods since the last one.
TEST(CaptureActorPeriods, TickTimesGiveThePeriodsEachFrameStandsFor)
{
    struct Case {
        const char* name;
        bool returnEachFrame; // the handler gives every buffer back at once
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"exact ticks", true, {tick(0, 1), tick(1, std::nullopt), tick(2, 1), tick(3, 1), tick(4, 1)}},
        {"early tick", true, {tick(0, 1), tick(2, 1), tick(3 - 1.0 / 64, 1), tick(4, 1)}},
        {"tick early by almost half a period", true, {tick(0, 1), tick(2, 1), tick(2.55, 1), tick(4, 1)}},
        {"tick early by more than half a period", true, {tick(0, 1), tick(2, 1), tick(2.45, std::nullopt), tick(4, 2)}},
        {"late tick", true, {tick(0, 1), tick(2, 1), tick(4.25, 2), tick(5, 1), tick(6, 1)}},
        {"tick late by more than half a period", true, {tick(0, 1), tick(2, 1), tick(4.75, 3), tick(5, std::nullopt), tick(6, 1)}},
        {"both buffers out",
         false,
         {tick(0, 1), tick(2, 1), tick(3, std::nullopt), tick(4, std::nullopt), returnAllAt(5.9), tick(6, 4)}},
        {"start instant", true, {resumeAt(-1), tick(0, 1), tick(1, 1), tick(2 - 1.0 / 64, 1), tick(3, 1)}},
        {"after resume",
         true,
         {tick(0, 1), tick(2, 1), pauseAt(2.25, std::nullopt), tick(3, std::nullopt), tick(9, std::nullopt),
          resumeAt(19.75), tick(20, std::nullopt), tick(21, 1), tick(22, 1), tick(23, 1)}},
        {"pause between ticks", true, {resumeAt(-1), tick(0, 1), tick(1, 1), pauseAt(1.6, 1), tick(2, std::nullopt)}},
        {"pause with both buffers out",
         false,
         {resumeAt(-1), tick(0, 1), tick(1, 1), pauseAt(1.9, std::nullopt), returnAllAt(2.5, 1), returnAllAt(3)}},
        {"clock steps back",
         true,
         {tick(0, 1), tick(2, 1), tick(-50, std::nullopt), tick(-49, 1), tick(-48, 1)}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        std::vector<CaptureBuffer*> out;
        bool pausing = false;
        auto expectFrame = [&](CaptureBuffer* frame, Step const& step) {
            if (!step.periods) {
                EXPECT_EQ(frame, nullptr) << "at " << step.at;
                return;
            }
            ASSERT_NE(frame, nullptr) << "at " << step.at;
            EXPECT_EQ(frame->m_periods, *step.periods) << "at " << step.at;
            EXPECT_FLOAT_EQ(frame->m_rate, kFps);
            EXPECT_DOUBLE_EQ(frame->m_captureTime, kStart + step.at * kPeriod);
            if (c.returnEachFrame)
                p.giveBack(frame);
            else
                out.push_back(frame);
        };
        for (auto const& step : c.steps) {
            p.clock.clock.set(kStart + step.at * kPeriod);
            switch (step.kind) {
            case Step::Tick:
                expectFrame(p.tickAt(step.at), step);
                break;
            case Step::ReturnAll: {
                for (CaptureBuffer* frame : out)
                    p.giveBack(frame);
                out.clear();
                expectFrame(p.takeFrame(), step);
                break;
            }
            case Step::Pause:
                p.actor->deliver(kPause);
                pausing = true;
                expectFrame(p.takeFrame(), step);
                break;
            case Step::Resume:
                p.actor->deliver(kResume);
                pausing = false;
                break;
            }
            if (pausing && out.empty()) {
                // Every buffer is home: the pause is answered once.
                EXPECT_EQ(p.takeOther(), std::vector<int>{kPaused}) << "at " << step.at;
                pausing = false;
            }
        }
    }
}

TEST(CaptureActorPause, AnswersAtOnceWhenAllBuffersAreHomeElseOnTheLastReturn)
{
    Pipeline p;
    p.actor->deliver(kPause);
    EXPECT_EQ(p.takeOther(), std::vector<int>{kPaused}) << "every buffer home";
    p.actor->deliver(kResume);

    CaptureBuffer* first = p.tickAt(1);
    CaptureBuffer* second = p.tickAt(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    p.actor->deliver(kPause);
    EXPECT_TRUE(p.takeOther().empty()) << "two buffers out";
    EXPECT_EQ(p.tickAt(3), nullptr) << "no capture while draining";
    p.giveBack(first);
    EXPECT_TRUE(p.takeOther().empty()) << "one buffer still out";
    p.giveBack(second);
    EXPECT_EQ(p.takeOther(), std::vector<int>{kPaused});
}

TEST(CaptureActorFailure, AFailedGrabKeepsTheBufferAndCaptureGoesOn)
{
    Pipeline p(false, false, false, 1);
    p.grabber->failOnGrab = 1;
    p.clock.clock.set(kStart);
    EXPECT_THROW(p.actor->deliver(kFrameTick), std::runtime_error);
    EXPECT_TRUE(p.out.take().empty());
    CaptureBuffer* frame = p.tickAt(2);
    ASSERT_NE(frame, nullptr) << "the only buffer was lost";
    EXPECT_EQ(frame->m_frame->m_data[0], 2) << "second grab";
}

TEST(CaptureActorConstruction, RefusesARateOfZeroOrLess)
{
    auto* grabber = new ScriptedGrabber(4, 4, false);
    grabber->retain();
    EXPECT_THROW(CaptureActor(grabber, nullptr, 0.0, 2, false), ZELException);
    EXPECT_THROW(CaptureActor(grabber, nullptr, -5.0, 2, false), ZELException);
    grabber->release();
}

TEST(CaptureActorCursor, FramesCarryTheLatestImageWithItsIdPositionAndFlags)
{
    Pipeline p(true);
    p.cursor->mouse->set(10, 8);
    CaptureBuffer* before = p.tickAt(0);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->m_cursor->m_data, nullptr) << "no image has arrived yet";
    p.giveBack(before);

    for (uint32_t expectedId : {1u, 2u}) {
        tagZELImageFormat format{3, 2, kBGRA, 4};
        CursorBuffer image(&format);
        image.m_data[0] = static_cast<unsigned char>(expectedId);
        image.m_hotSpot = CGPoint{1, 1};
        p.sendCursorImage(&image);
        EXPECT_EQ(p.takeOther(), std::vector<int>{kCursorTaken});
        image.m_data[0] = 99; // the actor copied it: the sender may change or free its image now

        CaptureBuffer* frame = p.tickAt(2 * expectedId);
        ASSERT_NE(frame, nullptr);
        CursorBuffer* cursor = frame->m_cursor;
        ASSERT_NE(cursor->m_data, nullptr);
        EXPECT_EQ(cursor->m_data[0], expectedId);
        EXPECT_EQ(cursor->m_cursorId, expectedId);
        EXPECT_EQ(cursor->m_width, 3u);
        EXPECT_FALSE(cursor->m_changed);
        EXPECT_FLOAT_EQ(cursor->m_position.x, 10);
        EXPECT_FLOAT_EQ(cursor->m_position.y, 24 - 8) << "counted from the bottom of a top-down frame";
        p.giveBack(frame);
    }
}

uint32_t pixelAt(FrameBuffer* frame, int column, int row)
{
    uint32_t value;
    std::memcpy(&value, frame->m_data + (size_t(row) * frame->m_width + column) * 4, 4);
    return value;
}

// A grabber of changed rectangles: the whole area first, then one small
// rectangle; areas asked for afresh are filled with a marker.
class ChangedRectGrabber : public ScriptedGrabber {
public:
    ChangedRectGrabber() : ScriptedGrabber(32, 24, false) {}
    void captureDirtyArea(FrameBuffer* frame) override
    {
        ScriptedGrabber::captureDirtyArea(frame);
        auto rects = boost::make_shared<std::vector<CGRect>>();
        rects->push_back(grabs == 1 ? CGRectMake(0, 0, 32, 24) : CGRectMake(0, 0, 2, 2));
        frame->setDirtyRects(rects);
    }
    void captureFrameRectToBuffer(unsigned char* buffer, CGRect const& rect) override
    {
        fresh.push_back(rect);
        for (int y = int(rect.origin.y); y < int(rect.origin.y + rect.size.height); ++y)
            for (int x = int(rect.origin.x); x < int(rect.origin.x + rect.size.width); ++x)
                std::memcpy(buffer + (size_t(y) * 32 + size_t(x)) * 4, &kFresh, 4);
    }
    static constexpr uint32_t kFresh = 0xFF0A0B0C;
    std::vector<CGRect> fresh;
};

// With burn-in and a changed-rectangle grabber, the cursor's last and current
// areas are grabbed afresh (no old cursor in them) and coded with the frame.
TEST(CaptureActorBurnIn, AddsTheCursorsLastAndCurrentAreasToTheChangedRectangles)
{
    constexpr uint32_t kCursor = 0xFF445566;
    for (bool burnIn : {true, false}) {
        SCOPED_TRACE(testing::Message() << "burn in " << burnIn);
        CursorStateScope cursorState(true, false);
        auto* grabber = new ChangedRectGrabber();
        Pipeline p(true, burnIn, false, 2, grabber);
        tagZELImageFormat format{4, 3, kBGRA, 4};
        CursorBuffer image(&format);
        for (int i = 0; i < 12; ++i)
            std::memcpy(image.m_data + i * 4, &kCursor, 4);
        image.m_hotSpot = CGPoint{0, 0};
        p.sendCursorImage(&image);
        auto rectsOf = [](CaptureBuffer* frame) {
            std::vector<std::array<int, 4>> out;
            for (CGRect const& r : *frame->m_frame->getDirtyRects())
                out.push_back({int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)});
            return out;
        };
        using R = std::vector<std::array<int, 4>>;

        p.cursor->mouse->set(10, 8);
        CaptureBuffer* first = p.tickAt(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ((R{{0, 0, 32, 24}}), rectsOf(first)) << "a whole frame holds the cursor already";
        EXPECT_TRUE(grabber->fresh.empty());

        p.cursor->mouse->set(20, 15);
        p.giveBack(first);
        CaptureBuffer* second = p.tickAt(2); // the tick one period after a start captures nothing
        ASSERT_NE(second, nullptr);
        if (!burnIn) {
            EXPECT_EQ((R{{0, 0, 2, 2}}), rectsOf(second));
            EXPECT_TRUE(grabber->fresh.empty());
            continue;
        }
        EXPECT_EQ((R{{0, 0, 2, 2}, {10, 8, 4, 3}, {20, 15, 4, 3}}), rectsOf(second));
        EXPECT_EQ(2u, grabber->fresh.size());
        EXPECT_EQ(ChangedRectGrabber::kFresh, pixelAt(second->m_frame, 11, 9)) << "the old place, grabbed afresh";
        EXPECT_EQ(kCursor, pixelAt(second->m_frame, 21, 16)) << "the cursor at its new place";

        // Standing still: its area once, grabbed afresh under the new burn.
        p.giveBack(second);
        CaptureBuffer* third = p.tickAt(3);
        ASSERT_NE(third, nullptr);
        EXPECT_EQ((R{{0, 0, 2, 2}, {20, 15, 4, 3}}), rectsOf(third));
        EXPECT_EQ(3u, grabber->fresh.size());
        EXPECT_EQ(kCursor, pixelAt(third->m_frame, 21, 16));
    }
}

TEST(CaptureActorBurnIn, DrawsTheCursorOnItsPixelsOnlyWhenVisibleUndrawnAndAsked)
{
    constexpr uint32_t kTopRow = 0xFF112233;  // the cursor image's first (top) row
    constexpr uint32_t kBody = 0xFF445566;    // its other rows
    constexpr int kMouseX = 10, kMouseY = 8;  // screen coordinates, y down
    constexpr int kHotX = 1, kHotY = 1;
    // The cursor's top-left pixel lands at screen (9, 7); it is 4 wide and 3 tall.
    for (bool flipped : {false, true}) {
        for (bool visible : {false, true}) {
            for (bool drawnBySystem : {false, true}) {
                for (bool burnIn : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "flipped " << flipped << " visible " << visible
                                                    << " drawn by system " << drawnBySystem << " burn in " << burnIn);
                    CursorStateScope cursorState(visible, drawnBySystem);
                    Pipeline p(true, burnIn, flipped);
                    p.cursor->mouse->set(kMouseX, kMouseY);
                    tagZELImageFormat format{4, 3, kBGRA, 4};
                    CursorBuffer image(&format);
                    for (int i = 0; i < 12; ++i) {
                        uint32_t colour = i < 4 ? kTopRow : kBody;
                        std::memcpy(image.m_data + i * 4, &colour, 4);
                    }
                    image.m_hotSpot = CGPoint{kHotX, kHotY};
                    p.sendCursorImage(&image);
                    CaptureBuffer* frame = p.tickAt(0);
                    ASSERT_NE(frame, nullptr);
                    const bool drawn = visible && !drawnBySystem && burnIn;
                    const uint32_t background = pixelAt(frame->m_frame, 0, 0);
                    int wrong = 0;
                    for (int row = 0; row < 24; ++row) {
                        const int screenRow = flipped ? 23 - row : row;
                        for (int column = 0; column < 32; ++column) {
                            uint32_t expected = background;
                            const bool inside = column >= 9 && column < 13 && screenRow >= 7 && screenRow < 10;
                            if (drawn && inside)
                                expected = screenRow == 7 ? kTopRow : kBody;
                            if (pixelAt(frame->m_frame, column, row) != expected)
                                ++wrong;
                        }
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

} // namespace

namespace {

class DrivenUnifiedActor : public CaptureActorUnifiedBuffers {
public:
    using CaptureActorUnifiedBuffers::CaptureActorUnifiedBuffers;
    void deliver(ActorLib::Message* message) { handleMessage(message); }
};

TEST(CaptureActorUnifiedBuffers, FillsTheSlotInsideEachCompressedBufferAndSendsTheWholeBuffer)
{
    ManualClockScope clock{kStart};
    tagZELImageFormat format = frameFormat(8, 8);
    auto* grabber = new ScriptedGrabber(8, 8, false);
    DrivenUnifiedActor actor(grabber, nullptr, kFps, 1, false);
    CollectingReceiver out;
    actor.addListener(kCapturedFrame, &out, kCapturedFrame);
    actor.addListener(kDrained, &out, kPaused);
    CompressedCaptureBuffer buffer(new CaptureBuffer(&format, CaptureBuffer::kWithFrame), 0, 0, nullptr, false);
    auto give = [&] {
        ActorLib::TypedMessage<CompressedCaptureBuffer> message(
            kBufferFree, ActorLib::unique_ptr<CompressedCaptureBuffer>(&buffer));
        actor.deliver(&message);
    };
    give();
    for (double at : {0.0, 2.0}) {
        clock.clock.set(kStart + at * kPeriod);
        ActorLib::Message tick(nullptr, kFrameTick);
        actor.deliver(&tick);
        auto sent = out.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(ActorLib::safe_cast<CompressedCaptureBuffer>(&sent[0]), &buffer);
        EXPECT_EQ(buffer.m_buffer->m_periods, 1);
        EXPECT_EQ(buffer.m_buffer->m_frame->m_data[0], at == 0.0 ? 1 : 2);
        // The only buffer is out: a pause waits for it.
        ActorLib::Message pause(nullptr, kPause);
        actor.deliver(&pause);
        EXPECT_TRUE(out.take().empty());
        give();
        EXPECT_EQ(out.take().size(), 1u) << "drained";
        // The next segment starts a period before the next tick.
        clock.clock.set(kStart + (at + 1) * kPeriod);
        ActorLib::Message resume(nullptr, kResume);
        actor.deliver(&resume);
    }
}

} // namespace
