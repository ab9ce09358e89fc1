#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "ZELCapture/ZELException.h"
#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "platform/corevideo/CoreVideo.h"

using namespace ZELCapture;

namespace {

tagZELImageFormat smallFormat() { return tagZELImageFormat{8, 4, kZELPixelFormatBGRA, 4}; }

// Waits (without a time limit of its own: ctest's timeout bounds it) until `done` holds.
template <class Predicate>
void waitUntil(Predicate done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(CaptureBufferHandshake, TwoSlotRingRunsTheCapturerAtMostTwoAhead)
{
    tagZELImageFormat format = smallFormat();
    CaptureBufferArray ring(&format, 2, CaptureBuffer::kWithFrame | CaptureBuffer::kWithCursor);
    constexpr int kFrames = 12;
    std::atomic<int> captured{0};
    std::thread capturer([&] {
        for (int i = 0; i < kFrames; ++i) {
            CaptureBuffer* slot = ring.currentCapture();
            slot->lockForCapture();
            slot->m_periods = i + 1;
            slot->m_frame->m_data[0] = static_cast<unsigned char>(i);
            ring.stepCaptureBuffer();
            captured.fetch_add(1);
            slot->unlockFromCapture();
        }
    });

    waitUntil([&] { return captured.load() == 2; });
    // Slot 0 is still captured: the capturer must wait in lockForCapture.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(captured.load(), 2);
    EXPECT_EQ(ring.at(0)->state(), 1);
    EXPECT_EQ(ring.at(1)->state(), 1);

    std::vector<int> periods;
    CaptureBuffer* slot = ring.nextWriteBuffer();
    EXPECT_EQ(slot, ring.at(0));
    slot->lockForWriting();
    periods.push_back(slot->m_periods);
    EXPECT_EQ(slot->m_frame->m_data[0], 0);
    slot->unlockFromWriting();
    waitUntil([&] { return captured.load() == 3; });

    for (int i = 1; i < kFrames; ++i) {
        slot = ring.nextWriteBuffer();
        slot->lockForWriting();
        EXPECT_LE(captured.load() - i, 2) << "never more than the ring's slots ahead";
        periods.push_back(slot->m_periods);
        EXPECT_EQ(slot->m_frame->m_data[0], i);
        slot->unlockFromWriting();
    }
    capturer.join();
    std::vector<int> expected;
    for (int i = 0; i < kFrames; ++i)
        expected.push_back(i + 1);
    EXPECT_EQ(periods, expected) << "the writer takes the oldest captured slot";
}

TEST(CaptureBufferHandshake, StopSequenceReleasesAWriterBlockedOnAnUnfilledSlot)
{
    for (int slots : {2, 3}) {
        tagZELImageFormat format = smallFormat();
        CaptureBufferArray ring(&format, slots, CaptureBuffer::kWithFrame);
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread writer([&] {
            for (;;) {
                CaptureBuffer* slot = ring.nextWriteBuffer();
                slot->lockForWriting();
                if (stop.load())
                    break;
                written.fetch_add(1);
                slot->unlockFromWriting();
            }
        });
        for (int i = 0; i < 5; ++i) {
            CaptureBuffer* slot = ring.currentCapture();
            slot->lockForCapture();
            ring.stepCaptureBuffer();
            slot->unlockFromCapture();
        }
        // The capturing side has ended: drain, tell the writer, wake it, join.
        for (int i = 0; i < ring.count(); ++i)
            ring.at(i)->lockForCapture();
        EXPECT_EQ(written.load(), 5) << "draining waits until every captured slot is written";
        stop.store(true);
        for (int i = 0; i < ring.count(); ++i)
            ring.at(i)->unlockFromCapture();
        writer.join();
        EXPECT_EQ(written.load(), 5);
    }
}

TEST(CaptureBufferHandshake, StatesMoveOnlyThroughTheirUnlocks)
{
    CaptureBuffer slot(nullptr, 0);
    EXPECT_EQ(slot.state(), 0);
    slot.lockForCapture(); // free: returns at once
    slot.unlockFromCapture();
    slot.unlockFromCapture();
    EXPECT_EQ(slot.state(), 1) << "a second unlockFromCapture leaves it captured";

    CaptureBuffer waiting(nullptr, 0);
    std::atomic<bool> woke{false};
    std::thread writer([&] {
        waiting.lockForWriting();
        woke.store(true);
    });
    waiting.unlockFromCapture();
    writer.join();
    EXPECT_TRUE(woke.load());
    slot.lockForWriting(); // captured: returns at once
    slot.unlockFromWriting();
    EXPECT_EQ(slot.state(), 0);
    slot.unlockFromCapture();
    slot.reset();
    EXPECT_EQ(slot.state(), 0) << "reset forces free";
}

TEST(CaptureBufferRing, IndicesWalkAndWrapAndReset)
{
    tagZELImageFormat format = smallFormat();
    CaptureBufferArray ring(&format, 3, 0);
    EXPECT_EQ(ring.count(), 3);
    EXPECT_EQ(ring.lastCaptured(), nullptr);
    EXPECT_EQ(ring.currentCapture(), ring.at(0));
    ring.stepCaptureBuffer();
    EXPECT_EQ(ring.lastCaptured(), ring.at(0));
    EXPECT_EQ(ring.currentCapture(), ring.at(1));
    ring.stepCaptureBuffer();
    ring.stepCaptureBuffer();
    EXPECT_EQ(ring.currentCapture(), ring.at(0)) << "after count steps the ring is back at slot 0";
    EXPECT_EQ(ring.lastCaptured(), ring.at(2));
    ring.stepCaptureBuffer();
    EXPECT_EQ(ring.lastCaptured(), ring.at(0)) << "after the wrap";

    EXPECT_EQ(ring.nextWriteBuffer(), ring.at(0));
    EXPECT_EQ(ring.nextWriteBuffer(), ring.at(1));
    EXPECT_EQ(ring.nextWriteBuffer(), ring.at(2));
    EXPECT_EQ(ring.nextWriteBuffer(), ring.at(0));

    ring.at(1)->unlockFromCapture();
    ring.at(1)->m_periods = 4;
    ring.reset();
    EXPECT_EQ(ring.lastCaptured(), nullptr);
    EXPECT_EQ(ring.currentCapture(), ring.at(0));
    EXPECT_EQ(ring.nextWriteBuffer(), ring.at(0));
    EXPECT_EQ(ring.at(1)->state(), 0);
    EXPECT_EQ(ring.at(1)->m_periods, 0);
}

TEST(CaptureBufferRing, RefusesCountsBelowOne)
{
    tagZELImageFormat format = smallFormat();
    for (int count : {0, -1, -100})
        EXPECT_THROW(CaptureBufferArray(&format, count, CaptureBuffer::kWithFrame), ZELException) << count;
}

TEST(CaptureBufferRing, CoreVideoFailureHalfWayReleasesTheSlotsAlreadyMade)
{
    tagZELImageFormat format = smallFormat();
    int creations = 0;
    platform::corevideo::setPixelBufferCreateHook([&creations] { return ++creations == 3 ? kCVReturnAllocationFailed : kCVReturnSuccess; });
    try {
        CaptureBufferArray ring(&format, 4, CaptureBuffer::kWithFrame | CaptureBuffer::kWithCursor);
        ADD_FAILURE() << "the ring was built";
    } catch (SetupException const& e) {
        EXPECT_STREQ(e.what(), "error creating new cv pixel buffer, errCode = 0");
    }
    platform::corevideo::setPixelBufferCreateHook(nullptr);
    EXPECT_EQ(creations, 3);
    // The leak check of the AddressSanitizer build proves the two slots made went.
}

TEST(CaptureBufferSlot, MadeWithTheImagesItsFlagsAskFor)
{
    tagZELImageFormat format = smallFormat();
    struct {
        unsigned char flags;
        bool frame, cursor;
    } const cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (auto const& c : cases) {
        CaptureBuffer slot(&format, c.flags);
        EXPECT_EQ(slot.m_frame != nullptr, c.frame);
        EXPECT_EQ(slot.getCursorBuffer() != nullptr, c.cursor);
        EXPECT_EQ(slot.m_periods, 0);
        EXPECT_EQ(slot.m_rate, 0.0f);
        EXPECT_EQ(slot.m_reserved, 0u);
        if (c.frame) {
            EXPECT_EQ(slot.m_frame->m_width, 8u);
            EXPECT_EQ(slot.m_frame->retainCount(), 1);
            EXPECT_NE(slot.m_frame->m_cvPixelBuffer, nullptr) << "every frame has its CoreVideo view";
            EXPECT_TRUE(slot.m_frame->m_fullFrame);
        }
        if (c.cursor) {
            EXPECT_EQ(slot.m_cursor->m_data, nullptr);
            EXPECT_EQ(slot.m_cursor->retainCount(), 1);
        }
        slot.reset(); // with flags 0 this touches no image
    }
    CaptureBuffer cursorOnly(nullptr, CaptureBuffer::kWithCursor);
    EXPECT_NE(cursorOnly.getCursorBuffer(), nullptr) << "a cursor needs no frame format";
}

TEST(CaptureBufferSlotDeathTest, AFrameWithoutFormatStopsAtTheAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CaptureBuffer(nullptr, CaptureBuffer::kWithFrame), "pFrameFormat != NULL");
}

TEST(CaptureBufferSlot, CloneCopiesImagesAndTimingAndSharesTheRectangles)
{
    tagZELImageFormat format = smallFormat();
    CaptureBuffer slot(&format, 3);
    auto rects = boost::make_shared<std::vector<CGRect>>(1, CGRectMake(1, 2, 3, 4));
    slot.m_frame->setDirtyRects(rects);
    slot.m_frame->m_data[5] = 77;
    slot.m_frame->m_fullFrame = false;
    slot.m_cursor->m_cursorId = 9;
    slot.m_cursor->m_hotSpot = CGPointMake(2, 3);
    slot.m_periods = 3;
    slot.m_rate = 15.0f;
    slot.m_captureTime = 1234.5;
    slot.unlockFromCapture();

    CaptureBuffer* copy = slot.clone();
    EXPECT_EQ(copy->retainCount(), 0);
    EXPECT_EQ(copy->m_periods, 3);
    EXPECT_EQ(copy->m_rate, 15.0f);
    EXPECT_EQ(copy->m_captureTime, 1234.5);
    EXPECT_EQ(copy->state(), 1);
    ASSERT_NE(copy->m_frame, slot.m_frame);
    EXPECT_NE(copy->m_frame->m_data, slot.m_frame->m_data);
    EXPECT_EQ(copy->m_frame->m_data[5], 77);
    EXPECT_FALSE(copy->m_frame->m_fullFrame);
    EXPECT_EQ(copy->m_frame->retainCount(), 1);
    EXPECT_EQ(copy->m_frame->getDirtyRects(), rects) << "the same vector";
    ASSERT_NE(copy->m_cursor, slot.m_cursor);
    EXPECT_EQ(copy->m_cursor->m_cursorId, 9u);
    EXPECT_EQ(copy->m_cursor->m_hotSpot.y, 3.0f);

    slot.m_frame->setDirtyRects(boost::make_shared<std::vector<CGRect>>());
    EXPECT_EQ(copy->m_frame->getDirtyRects(), rects) << "new rectangles of the source leave the copy's";
    EXPECT_EQ(rects.use_count(), 2);
    copy->retain();
    copy->release();
    EXPECT_EQ(rects.use_count(), 1);
}

TEST(FrameBufferTest, ResetAndRectanglesAndCopies)
{
    FrameBuffer frame(4, 2, kZELPixelFormatBGRA, 4);
    EXPECT_TRUE(frame.m_fullFrame);
    EXPECT_EQ(frame.getDirtyRects(), nullptr);
    frame.m_fullFrame = false;
    auto rects = boost::make_shared<std::vector<CGRect>>(2, CGRectZero);
    frame.setDirtyRects(rects);
    frame.m_data[0] = 3;
    frame.reset();
    EXPECT_TRUE(frame.m_fullFrame);
    EXPECT_EQ(frame.getDirtyRects(), rects) << "reset keeps the rectangles";
    EXPECT_EQ(frame.m_data[0], 3) << "and the pixels";

    FrameBuffer* copy = frame.clone();
    EXPECT_EQ(copy->retainCount(), 0);
    EXPECT_EQ(copy->getDirtyRects(), rects);
    EXPECT_EQ(copy->m_cvPixelBuffer, nullptr) << "a copy makes its views on request";
    EXPECT_EQ(CVPixelBufferGetBaseAddress(copy->getCVPixelBuffer()), copy->m_data);
    delete copy;
    EXPECT_EQ(rects.use_count(), 2);
}

} // namespace
