#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <set>

#include "core/images/CaptureBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/KARVPipelineCodes.h"
#include "output/karv/RLEActor.h"
#include "output/karv/ZLibSystemActor.h"
#include "output/actors/ActorTestKit.h"

#include "KARVTestKit.h"

using namespace karvtest;
using namespace ZELCapture;
using namespace ZELCapture::KARVPipeline;

namespace {

// The end of the chain: keeps every finished frame and tells when 'quit' came.
class FrameSink : public ActorLib::MessageReceiver {
public:
    void receive(ActorLib::Message* message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (message->code == ActorLib::kQuit) {
            quitAfter = frames.size();
            quit = true;
        } else {
            EXPECT_EQ(ScreenPipeline::kFrameToWrite, message->code);
            frames.push_back(ActorLib::safe_cast<CompressedCaptureBuffer>(message));
            threads.insert(actortest::currentThreadName());
        }
        changed.notify_all();
    }
    bool waitForQuit()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return quit; });
    }
    ~FrameSink() override
    {
        for (CompressedCaptureBuffer* frame : frames) {
            frame->m_buffer = nullptr; // the slots are the test's
            delete frame;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CompressedCaptureBuffer*> frames;
    std::set<std::string> threads;
    bool quit = false;
    size_t quitAfter = 0;
};

struct Slots {
    Slots(int count, unsigned width, unsigned height)
    {
        tagZELImageFormat format{width, height, kBGRA, 4};
        for (int i = 0; i < count; ++i) {
            auto* slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame);
            slot->retain();
            slot->m_periods = i; // the frame's number
            all.push_back(slot);
        }
    }
    ~Slots()
    {
        for (CaptureBuffer* slot : all)
            slot->release();
    }
    std::vector<CaptureBuffer*> all;
};

void sendFrame(ActorLib::MessageReceiver* to, int code, CaptureBuffer* slot)
{
    ActorLib::TypedMessage<CaptureBuffer> message(code, ActorLib::unique_ptr<CaptureBuffer>(slot));
    to->receive(&message);
}

// RLE actor -> pool of `workers` -> sink, wired as the KARV input wires them.
struct Chain {
    Chain(unsigned width, unsigned height, long keyFrameRate, float threshold, int workers)
        : format{width, height, kBGRA, 4}, rle(&format, keyFrameRate, threshold), pool(workers)
    {
        rle.addListener(kFrameEnd, &pool, kWorkerFrameEnd);
        rle.addListener(kRect, &pool, kWorkerRect);
        rle.addListener(ActorLib::kQuit, &pool, kEndWorkers);
        pool.addListener(kFinishedFrame, &sink, ScreenPipeline::kFrameToWrite);
        pool.addListener(ActorLib::kQuit, &sink, ActorLib::kQuit);
        rle.start();
        pool.start();
    }
    ~Chain()
    {
        rle.join();
        pool.join();
    }
    tagZELImageFormat format;
    RLEActor rle;
    ZLibSystemActor pool;
    FrameSink sink;
};

// Frames of a changing picture with random rectangle lists, all queued at
// once and the end right behind them: every frame comes out, in order, and
// decodes to the picture it was captured from.
TEST(KARVChain, QueuedFramesComeOutInOrderAndDecodeToTheirPictures)
{
    const int W = 97, H = 61;
    const int frames = 60;
    Slots slots(frames, unsigned(W), unsigned(H));
    std::mt19937 rng(99);
    Picture truth(W, H);
    fillRandom(truth, rng, 4);
    std::vector<Picture> expected;
    for (int i = 0; i < frames; ++i) {
        FrameBuffer* frame = slots.all[size_t(i)]->m_frame;
        auto rects = boost::make_shared<std::vector<CGRect>>();
        // The grabber's first frame is the whole area.
        if (i == 0)
            rects->push_back(CGRectMake(0, 0, CGFloat(W), CGFloat(H)));
        const int count = i == 0 || i % 9 == 4 ? 0 : std::uniform_int_distribution<int>(1, 5)(rng);
        for (int k = 0; k < count; ++k) {
            const int x = std::uniform_int_distribution<int>(-10, W - 1)(rng);
            const int y = std::uniform_int_distribution<int>(-10, H - 1)(rng);
            const int w = std::uniform_int_distribution<int>(1, 40)(rng);
            const int h = std::uniform_int_distribution<int>(1, 30)(rng);
            rects->push_back(CGRectMake(CGFloat(x), CGFloat(y), CGFloat(w), CGFloat(h)));
            const auto r = DirtyRectUtil::clipped({x, y, w, h}, W, H);
            std::uniform_int_distribution<uint32_t> colour(0, 3);
            for (int row = r.y; row < r.y + r.height; ++row)
                for (int column = r.x; column < r.x + r.width; ++column)
                    if (colour(rng) != 0)
                        truth.set(column, row, 0x01000000u * uint32_t(row) + colour(rng) * 0x00404040u + uint32_t(i));
        }
        // The slot holds the screen inside its rectangles; elsewhere stale bytes.
        std::memset(frame->m_data, 0x5A, frame->byteCount());
        for (CGRect const& rect : *rects) {
            const auto r = DirtyRectUtil::clipped(DirtyRectUtil::pixelRect(rect), W, H);
            for (int row = r.y; row < r.y + r.height; ++row)
                std::memcpy(frame->m_data + (size_t(row) * size_t(W) + size_t(r.x)) * 4, truth.at(r.x, row),
                            size_t(r.width) * 4);
        }
        frame->setDirtyRects(rects);
        expected.push_back(truth);
    }

    Chain chain(unsigned(W), unsigned(H), 10, 3.0f, 2);
    for (CaptureBuffer* slot : slots.all)
        sendFrame(&chain.rle, kFrame, slot);
    actortest::send(&chain.rle, ActorLib::kQuit);
    ASSERT_TRUE(chain.sink.waitForQuit());

    ASSERT_EQ(size_t(frames), chain.sink.frames.size());
    EXPECT_EQ(size_t(frames), chain.sink.quitAfter) << "'quit' comes after the last frame";
    EXPECT_EQ(std::set<std::string>{"zlib-system"}, chain.sink.threads);
    Picture picture(W, H, 0);
    int sinceKey = 0;
    for (int i = 0; i < frames; ++i) {
        CompressedCaptureBuffer* out = chain.sink.frames[size_t(i)];
        ASSERT_EQ(slots.all[size_t(i)], out->m_buffer) << "frame " << i << " in its place";
        EXPECT_EQ(out->m_capacity, out->m_usedDataSize) << "the capacity covers the block";
        ASSERT_NE(nullptr, out->m_data);
        // A held copy (the pauser's) is the whole frame.
        std::unique_ptr<CompressedCaptureBuffer> copy(out->clone());
        ASSERT_EQ(out->m_usedDataSize, copy->m_usedDataSize);
        if (out->m_usedDataSize > 0) {
            EXPECT_EQ(0, std::memcmp(out->m_data, copy->m_data, out->m_usedDataSize)) << "frame " << i;
        }
        if (i == 0) {
            EXPECT_TRUE(out->m_keyFrame) << "the first frame is a key frame";
        }
        sinceKey = out->m_keyFrame ? 0 : sinceKey + 1;
        EXPECT_LT(sinceKey, 10) << "a key frame at least every 10 frames";
        std::vector<CGRect> rects = out->m_keyFrame ? std::vector<CGRect>{CGRectMake(0, 0, CGFloat(W), CGFloat(H))}
                                                    : *out->m_buffer->m_frame->getDirtyRects();
        ASSERT_NO_THROW(decodeFrame(out->m_data, out->m_usedDataSize, rects, true, 0x00FFFFFF, picture)) << i;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(expected[size_t(i)].get(x, y) & 0x00FFFFFF, picture.get(x, y) & 0x00FFFFFF)
                    << "frame " << i << " at " << x << "," << y;
    }
}

TEST(KARVChain, EveryFrameIsAKeyFrameAtRateZeroAndAnEmptyFrameIsAnEmptyBlock)
{
    Slots slots(3, 16, 8);
    for (CaptureBuffer* slot : slots.all)
        slot->m_frame->setDirtyRects(boost::make_shared<std::vector<CGRect>>());
    {
        Chain chain(16, 8, 0, 100.0f, 1);
        for (CaptureBuffer* slot : slots.all)
            sendFrame(&chain.rle, kFrame, slot);
        actortest::send(&chain.rle, ActorLib::kQuit);
        ASSERT_TRUE(chain.sink.waitForQuit());
        ASSERT_EQ(3u, chain.sink.frames.size());
        for (CompressedCaptureBuffer* out : chain.sink.frames) {
            EXPECT_TRUE(out->m_keyFrame);
            std::vector<DRDTBlock::Payload> blocks;
            ASSERT_TRUE(DRDTBlock::split(out->m_data, out->m_usedDataSize, &blocks));
            EXPECT_EQ(1u, blocks.size()) << "one full-frame rectangle";
        }
    }
    {
        Chain chain(16, 8, 100, 100.0f, 1);
        for (CaptureBuffer* slot : slots.all)
            sendFrame(&chain.rle, kFrame, slot);
        actortest::send(&chain.rle, ActorLib::kQuit);
        ASSERT_TRUE(chain.sink.waitForQuit());
        ASSERT_EQ(3u, chain.sink.frames.size());
        EXPECT_TRUE(chain.sink.frames[0]->m_keyFrame);
        for (size_t i = 1; i < 3; ++i) {
            EXPECT_FALSE(chain.sink.frames[i]->m_keyFrame);
            EXPECT_EQ(0u, chain.sink.frames[i]->m_usedDataSize) << "no rectangles: an empty block";
            EXPECT_NE(nullptr, chain.sink.frames[i]->m_data);
        }
    }
}

// Frames handed to 3 workers, big and small by turns, so a later small frame
// is done before the big one before it: they still leave in arrival order.
TEST(KARVDeflatePool, ThreeWorkersKeepArrivalOrder)
{
    const int frames = 12;
    std::mt19937 rng(4);
    std::vector<std::vector<std::vector<unsigned char>>> sent(frames);
    Slots slots(frames, 1, 1);
    FrameSink sink;
    {
        ZLibSystemActor pool(3);
        EXPECT_EQ(3u, pool.workerCount());
        pool.addListener(kFinishedFrame, &sink, ScreenPipeline::kFrameToWrite);
        pool.addListener(ActorLib::kQuit, &sink, ActorLib::kQuit);
        pool.start();
        EXPECT_EQ(3, int(actortest::threadNames().count("zlib")));
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < frames; ++i) {
            const size_t size = i % 2 == 0 ? 6000000 : 50;
            for (int rect = 0; rect < 1 + i % 3; ++rect) {
                std::vector<unsigned char> bytes(size);
                for (auto& b : bytes)
                    b = static_cast<unsigned char>(byte(rng));
                auto* data = static_cast<unsigned char*>(std::malloc(size));
                std::memcpy(data, bytes.data(), size);
                sent[size_t(i)].push_back(std::move(bytes));
                ActorLib::TypedMessage<CompressedCaptureBuffer> message(
                    kWorkerRect, ActorLib::unique_ptr<CompressedCaptureBuffer>(new CompressedCaptureBuffer(
                                     nullptr, uint32_t(size), uint32_t(size), data, false)));
                pool.receive(&message);
            }
            ActorLib::TypedMessage<CompressedCaptureBuffer> end(
                kWorkerFrameEnd, ActorLib::unique_ptr<CompressedCaptureBuffer>(
                                     new CompressedCaptureBuffer(slots.all[size_t(i)], 0, 0, nullptr, false)));
            pool.receive(&end);
        }
        actortest::send(&pool, kEndWorkers);
        ASSERT_TRUE(sink.waitForQuit());
        pool.join();
    }
    ASSERT_EQ(size_t(frames), sink.frames.size());
    EXPECT_EQ(size_t(frames), sink.quitAfter);
    for (int i = 0; i < frames; ++i) {
        CompressedCaptureBuffer* out = sink.frames[size_t(i)];
        ASSERT_EQ(slots.all[size_t(i)], out->m_buffer) << i;
        std::vector<DRDTBlock::Payload> blocks;
        ASSERT_TRUE(DRDTBlock::split(out->m_data, out->m_usedDataSize, &blocks));
        ASSERT_EQ(sent[size_t(i)].size(), blocks.size());
        for (size_t b = 0; b < blocks.size(); ++b)
            EXPECT_EQ(sent[size_t(i)][b], inflateAll(blocks[b].data, blocks[b].length)) << i << "/" << b;
    }
}

} // namespace
