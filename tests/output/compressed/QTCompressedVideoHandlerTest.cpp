// The compressed-video handler and its pauser, against a recording writer.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "output/compressed/QTCompressedVideoHandler.h"

#include "CompressedTestKit.h"

using namespace compressedtest;

namespace {

struct HandlerRig {
    boost::shared_ptr<RecordingWriter> writer = boost::make_shared<RecordingWriter>();
    boost::shared_ptr<PassThroughSampleCreator> creator = boost::make_shared<PassThroughSampleCreator>();
    QTCompressedVideoHandler handler{writer, creator};
    uint32_t next = 1;

    // One frame through videoEvent; the frame is the caller's and goes after the call.
    void deliver(int periods, float rate, bool key = false)
    {
        auto f = frame(next++, periods, rate, key);
        handler.videoEvent(nullptr, f.get());
    }
};

int countLines(std::string const& text, std::string const& line)
{
    int n = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        ++n;
    return n;
}

TEST(QTCompressedVideoHandler, SampleDurationsInUnitsOf1Over30000)
{
    struct Case {
        int periods;
        float rate;
        long long duration;
    } cases[] = {
        {1, 15.0f, 2000}, {3, 10.0f, 9000}, {1, 29.97f, 1001}, {2, 30.0f, 2000}, {1, 1000.0f, 30},
        // Past the 32-bit product (71582 periods) the duration keeps growing.
        {100000, 30.0f, 100000000LL},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.periods) + " at " + std::to_string(c.rate));
        EXPECT_EQ(c.duration, QTCompressedVideoHandler::sampleDuration(c.periods, c.rate));
        HandlerRig rig;
        rig.handler.startCapture();
        rig.deliver(c.periods, c.rate, true);
        ASSERT_EQ(1u, rig.writer->samples.size());
        EXPECT_EQ(c.duration, rig.writer->samples[0].duration);
        EXPECT_TRUE(rig.writer->samples[0].keyFrame);
        EXPECT_EQ(std::vector<unsigned>{unsigned(c.periods)}, rig.creator->frameCounts);
    }
}

TEST(QTCompressedVideoHandler, CountsSecondsAndFramePeriodsAcrossRecordings)
{
    HandlerRig rig;
    rig.handler.startCapture();
    for (int i = 0; i < 3; ++i)
        rig.deliver(1, 15.0f);
    EXPECT_DOUBLE_EQ(0.2, rig.handler.maxSecondsRecorded());
    EXPECT_DOUBLE_EQ(0.2, rig.handler.minSecondsRecorded());
    rig.deliver(2, 10.0f);
    EXPECT_EQ(5, rig.handler.getNumScreenFramesWritten());
    rig.handler.stopCapture();
    // A new recording counts its seconds from 0; frames written go on.
    rig.handler.startCapture();
    EXPECT_EQ(0, rig.handler.maxSecondsRecorded());
    rig.deliver(1, 10.0f);
    EXPECT_EQ(6, rig.handler.getNumScreenFramesWritten());
    EXPECT_EQ((std::vector<std::string>{"start", "stop", "start"}), rig.writer->calls);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), rig.writer->numbers());
}

TEST(QTCompressedVideoHandler, PauseWritesTheHeldFramesUpToThePausePointAndDropsTheRest)
{
    struct Case {
        double pausePoint;
        std::vector<uint32_t> written; // after frame 1 (10 s)
        int catchUpLines;
    } cases[] = {
        {10.25, {1, 2, 3, 4}, 3}, // 10.1, 10.2, 10.3
        {10.0, {1}, 0},           // at the seconds recorded: none
        {9.0, {1}, 0},            // below them: none
        {11.0, {1, 2, 3, 4, 5, 6}, 5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pausePoint);
        HandlerRig rig;
        rig.handler.startCapture();
        rig.deliver(100, 10.0f); // 10.0 s exactly
        EXPECT_DOUBLE_EQ(10.0, rig.handler.pausingCapture(123.0)) << "the argument is not used";
        for (int i = 0; i < 5; ++i)
            rig.deliver(1, 10.0f);
        EXPECT_EQ(1u, rig.writer->samples.size()) << "held while pausing";
        EXPECT_NEAR(0.5, rig.handler.pauseBufferLength(), 1e-12);
        testing::internal::CaptureStdout();
        rig.handler.pauseCapture(c.pausePoint);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.catchUpLines, countLines(out, "--catching up karv"));
        EXPECT_EQ(c.written, rig.writer->numbers());
        EXPECT_EQ(0, rig.handler.pauseBufferLength());
        EXPECT_EQ("pause", rig.writer->calls.back());
        // After the pause frames are written at once again.
        rig.handler.unpauseCapture();
        EXPECT_EQ("unpause", rig.writer->calls.back());
        rig.deliver(1, 10.0f);
        EXPECT_EQ(7u, rig.writer->numbers().back());
    }
}

TEST(QTCompressedVideoHandler, PauseBufferLengthSumsTheHeldPeriods)
{
    HandlerRig rig;
    rig.handler.startCapture();
    EXPECT_EQ(0, rig.handler.pauseBufferLength());
    rig.handler.pausingCapture(0);
    EXPECT_EQ(0, rig.handler.pauseBufferLength());
    rig.deliver(2, 10.0f);
    rig.deliver(2, 10.0f);
    EXPECT_DOUBLE_EQ(0.4, rig.handler.pauseBufferLength());
    EXPECT_EQ(0, rig.handler.maxSecondsRecorded());
}

// A pause that timed out never reaches pauseCapture: the unpause that follows
// writes what was held and ends holding, instead of cloning every frame
// until the stop. The writer was never paused, so it is not unpaused.
TEST(QTCompressedVideoHandler, UnpauseAfterATimedOutPauseWritesTheHeldFramesAndStopsHolding)
{
    HandlerRig rig;
    rig.handler.startCapture();
    rig.deliver(1, 10.0f);
    rig.handler.pausingCapture(0.1);
    rig.deliver(1, 10.0f);
    rig.deliver(1, 10.0f);
    rig.handler.unpauseCapture();
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), rig.writer->numbers());
    EXPECT_EQ(0, rig.handler.pauseBufferLength());
    EXPECT_DOUBLE_EQ(0.3, rig.handler.maxSecondsRecorded());
    rig.deliver(1, 10.0f);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), rig.writer->numbers()) << "written at once, not held";
    EXPECT_EQ((std::vector<std::string>{"start"}), rig.writer->calls);
}

TEST(QTCompressedVideoHandler, AFailingWriteLeavesNothingHeldAndThePauseEnded)
{
    HandlerRig rig;
    rig.handler.startCapture();
    rig.handler.pausingCapture(0);
    for (int i = 0; i < 3; ++i)
        rig.deliver(1, 10.0f);
    rig.writer->failAt = 2;
    EXPECT_THROW(rig.handler.pauseCapture(5.0), ZELException);
    EXPECT_EQ((std::vector<uint32_t>{1}), rig.writer->numbers());
    EXPECT_EQ(0, rig.handler.pauseBufferLength());
    EXPECT_EQ("pause", rig.writer->calls.back()) << "the writer is paused all the same";
    // Outside a pause the failure passes out of videoEvent, and the frame
    // counts are not moved by the frame that failed.
    rig.handler.unpauseCapture();
    rig.writer->failAt = 2;
    EXPECT_THROW(rig.deliver(1, 10.0f), ZELException);
    EXPECT_EQ(1, rig.handler.getNumScreenFramesWritten());
    EXPECT_DOUBLE_EQ(0.1, rig.handler.maxSecondsRecorded());
}

TEST(QTCompressedVideoHandler, FramesWithoutASlotOrARateAreRefused)
{
    HandlerRig rig;
    rig.handler.startCapture();
    auto noSlot = frame(1, 1, 10.0f);
    delete noSlot->m_buffer;
    noSlot->m_buffer = nullptr;
    EXPECT_THROW(rig.handler.videoEvent(nullptr, noSlot.get()), ZELException);
    EXPECT_THROW(rig.deliver(1, 0.0f), ZELException);
    EXPECT_TRUE(rig.writer->samples.empty());
}

TEST(QTCompressedVideoHandler, FramesAfterTheStopAreDropped)
{
    HandlerRig rig;
    rig.handler.startCapture();
    rig.handler.pausingCapture(0);
    rig.deliver(1, 10.0f);
    rig.handler.stopCapture(); // a failure cut the pause short
    rig.deliver(1, 10.0f);
    EXPECT_TRUE(rig.writer->samples.empty());
    EXPECT_EQ(0, rig.handler.pauseBufferLength());
    rig.handler.startCapture();
    rig.deliver(1, 10.0f);
    EXPECT_EQ((std::vector<uint32_t>{3}), rig.writer->numbers()) << "a new recording neither holds nor drops";
}

TEST(QTCompressedVideoHandlerDeathTest, AnAbsentWriterOrSampleCreatorIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto writer = boost::make_shared<RecordingWriter>();
    auto creator = boost::make_shared<PassThroughSampleCreator>();
    EXPECT_DEATH(QTCompressedVideoHandler(writer, nullptr), "px != 0");
    EXPECT_DEATH(QTCompressedVideoHandler(nullptr, creator), "px != 0");
}

} // namespace
