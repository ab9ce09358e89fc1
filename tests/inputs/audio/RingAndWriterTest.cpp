// The sound inputs' ring and write thread, without a sound device.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "inputs/audio/AudioWriteThread.h"
#include "inputs/audio/DataBuffer.h"
#include "inputs/audio/AudioTestKit.h"
#include "support/Retained.h"

namespace {

std::vector<unsigned char> bytes(unsigned from, unsigned count)
{
    std::vector<unsigned char> b(count);
    std::iota(b.begin(), b.end(), static_cast<unsigned char>(from));
    return b;
}

std::vector<unsigned char> read(DataBuffer& ring, unsigned wanted)
{
    std::vector<unsigned char> out(wanted);
    unsigned got = 0;
    ring.readData(out.data(), wanted, &got);
    out.resize(got);
    return out;
}

struct RingCase {
    const char* name;
    std::vector<unsigned> writes; // sizes, bytes numbered on from 0
    std::vector<unsigned> reads;  // before the last write's check: read after each write
    unsigned finalRead;
    std::vector<unsigned char> expected;
    bool overflowWarning;
};

TEST(DataBuffer, WrapsAtTheEndAndKeepsTheNewestBytesOnOverflow)
{
    // Capacity 8 throughout.
    std::vector<RingCase> cases = {
        {"write ending exactly at the end, then one from the start", {8}, {8}, 0, {}, false},
        {"wrapping write", {6, 4}, {5, 0}, 10, {5, 6, 7, 8, 9}, false},
        {"overflow keeps the newest", {6, 6}, {0, 0}, 10, {4, 5, 6, 7, 8, 9, 10, 11}, true},
        {"overflow right after an exact end", {8, 4}, {0, 0}, 10, {4, 5, 6, 7, 8, 9, 10, 11}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DataBuffer ring(8);
        unsigned next = 0;
        std::vector<unsigned char> seen;
        testing::internal::CaptureStderr();
        for (size_t i = 0; i < c.writes.size(); ++i) {
            auto b = bytes(next, c.writes[i]);
            next += c.writes[i];
            ring.writeData(b.data(), unsigned(b.size()));
            EXPECT_LE(ring.bytesAvailable(), 8u);
            auto r = read(ring, c.reads[i]);
            seen.insert(seen.end(), r.begin(), r.end());
        }
        std::string warnings = testing::internal::GetCapturedStderr();
        auto r = read(ring, c.finalRead);
        if (c.finalRead) {
            EXPECT_EQ(c.expected, r);
        }
        EXPECT_EQ(0u, ring.bytesAvailable());
        EXPECT_EQ(c.overflowWarning, warnings == "warning: DataBuffer overflow\n") << warnings;
        // Every byte handed out was written since it was last read: in order, no repeats.
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i - 1] + 1, seen[i]);
    }
    // The exact-end case then goes on from the start of the storage.
    DataBuffer ring(8);
    auto a = bytes(0, 8);
    ring.writeData(a.data(), 8);
    EXPECT_EQ(a, read(ring, 8));
    auto b = bytes(8, 3);
    ring.writeData(b.data(), 3);
    EXPECT_EQ(b, read(ring, 100));
}

class WriterTest : public ::testing::Test {
protected:
    WriterTest() : handler(new zeltest::KeepingAudioHandler())
    {
        pthread_mutex_init(&mutex, nullptr);
        pthread_cond_init(&condition, nullptr);
    }
    ~WriterTest() override
    {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&mutex);
    }

    // Frames of 8 bytes, chunks of at most `chunk` bytes.
    std::unique_ptr<AudioWriteThread> writer(unsigned chunk)
    {
        auto w = std::make_unique<AudioWriteThread>(&ring, &mutex, &condition, chunk, description, nullptr, nullptr,
                                                    8);
        w->setCaptureHandler(handler.get());
        return w;
    }

    void put(unsigned from, unsigned count)
    {
        auto b = bytes(from, count);
        ring.writeData(b.data(), count);
        pthread_cond_signal(&condition);
    }

    DataBuffer ring{4096};
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    SoundDescription** description = reinterpret_cast<SoundDescription**>(0x1234);
    zeltest::Retained<zeltest::KeepingAudioHandler> handler;
};

TEST_F(WriterTest, ChunksHoldWholeFramesUpToTheWriteSizeAndStopDeliversEverything)
{
    auto w = writer(100); // 12 whole frames: 96 bytes
    put(0, 250);          // 31 frames and 2 bytes
    w->start();
    ASSERT_TRUE(handler->waitForBytes(248));
    // Every delivery is whole frames and at most 96 bytes; the partial frame waits.
    for (unsigned size : handler->sizes()) {
        EXPECT_EQ(0u, size % 8);
        EXPECT_LE(size, 96u);
    }
    EXPECT_EQ(96u, handler->sizes().front());
    put(250, 6); // completes the frame
    ASSERT_TRUE(handler->waitForBytes(256));
    put(256, 40);
    w->stop();
    w->join();
    EXPECT_EQ(296u, handler->byteCount());
    EXPECT_EQ(description, handler->lastDescription());
    EXPECT_FALSE(w->isRunning());
}

TEST_F(WriterTest, FewerBytesThanAChunkGoInOneEvent)
{
    auto w = writer(2048);
    put(0, 400);
    w->start();
    ASSERT_TRUE(handler->waitForBytes(400));
    w->stop();
    w->join();
    EXPECT_EQ(std::vector<unsigned>{400}, handler->sizes());
}

TEST_F(WriterTest, StopRightAfterStartIsNeverLost)
{
    for (int i = 0; i < 500; ++i) {
        auto w = writer(2048);
        w->start();
        w->stop();
        w->join(); // hangs if the stop was lost
        EXPECT_FALSE(w->isRunning());
    }
    // Joining a thread that never started returns at once; stopping twice is harmless.
    auto idle = writer(2048);
    idle->stop();
    idle->stop();
    idle->join();
}

TEST_F(WriterTest, HandlerFailureEndsTheThreadAndIsReportedNotThrown)
{
    handler->failAfter(1);
    auto w = writer(96);
    std::atomic<int> failures{0};
    std::string reason;
    w->setFailureCall([&](std::string const& what) {
        reason = what;
        ++failures;
    });
    put(0, 960);
    testing::internal::CaptureStderr();
    w->start();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (failures == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    w->stop();
    w->join();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, failures.load());
    EXPECT_EQ("the disk is full", reason);
    EXPECT_EQ(1u, handler->sizes().size()) << "nothing is delivered after the failure";
    EXPECT_NE(std::string::npos, err.find("the disk is full"));
}

TEST_F(WriterTest, HandlerIsFixedWhileTheThreadRuns)
{
    auto w = writer(2048);
    w->start();
    zeltest::Retained<zeltest::KeepingAudioHandler> other(new zeltest::KeepingAudioHandler());
    EXPECT_EQ(1, w->setCaptureHandler(other.get()));
    w->stop();
    w->join();
    EXPECT_EQ(0, w->setCaptureHandler(other.get()));
}

} // namespace
