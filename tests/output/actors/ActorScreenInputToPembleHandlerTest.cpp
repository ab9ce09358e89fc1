#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <memory>
#include <random>

#include "ZELCapture/ZELException.h"
#include "codec/VeskH263.h"
#include "output/actors/ActorScreenInputToPembleHandler.h"
#include "output/actors/CompressedCaptureBuffer.h"

#include "ActorTestKit.h"

using namespace actortest;
using namespace std::chrono_literals;

namespace {

// A grabber of a given format whose every grab is new noise over the whole
// area (the worst a coder meets), reported as one rectangle; the grab's
// number goes into the first byte.
class NoiseGrabber : public ScriptedGrabber {
public:
    explicit NoiseGrabber(tagZELImageFormat format) : ScriptedGrabber(format.width, format.height, false)
    {
        m_format = format;
    }
    void captureDirtyArea(FrameBuffer* frame) override
    {
        const int grab = ++grabs;
        std::mt19937 rng{unsigned(grab)};
        for (size_t i = 0; i < frame->byteCount(); ++i)
            frame->m_data[i] = static_cast<unsigned char>(rng());
        frame->m_data[0] = static_cast<unsigned char>(grab);
        frame->setDirtyRects(boost::make_shared<std::vector<CGRect>>(
            1, CGRectMake(0, 0, CGFloat(frame->m_width), CGFloat(frame->m_height))));
    }
};

// Decodes every zel2 frame it is given onto its own picture.
class Zel2Sink : public zeltest::IdleCaptureHandler<CompressedVideoCaptureHandler> {
public:
    struct Frame {
        int grab;
        bool key;
        uint32_t size;
        int decoded;
    };
    Zel2Sink(int width, int height) : picture(size_t(width) * height * 4), codec(2, 8, false)
    {
        codec.init(width, height, 4 * width, kPixelFormatBGRA);
    }
    void videoEvent(VideoEventIssuer*, CompressedCaptureBuffer* buffer) override
    {
        // A slow writer: the frame must stay as it is while it is written.
        const int grab = buffer->m_buffer->m_frame->m_data[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::lock_guard<std::mutex> lock(mutex);
        if (buffer->m_buffer->m_frame->m_data[0] != grab)
            ++overwritten;
        threads.insert(currentThreadName());
        std::vector<unsigned char> data(buffer->m_data, buffer->m_data + buffer->m_usedDataSize);
        const int result = codec.decompressFrame(data.data(), data.size(), picture.data(), picture.size());
        frames.push_back(Frame{buffer->m_buffer->m_frame->m_data[0], buffer->m_keyFrame, buffer->m_usedDataSize,
                               result});
        changed.notify_all();
    }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return frames.size() >= n; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<unsigned char> picture;
    VeskH263 codec;
    std::vector<Frame> frames;
    std::set<std::string> threads;
    int overwritten = 0;
};

// Noise frames of full areas and of narrow ones, whose worst-case frame is
// larger than their pixels: every frame reaches the sink coded (decodable,
// the recording's first delivered frame a key frame from its second grab),
// across a pause and a second recording. The sink is slow, so buffers are
// still on their way home when a stop ends the capture actor: the second
// recording must not find them twice.
TEST(ActorScreenInputToPembleHandler, CodesFramesThroughSamAcrossPauseAndRestart)
{
    for (auto [w, h] : {std::pair{64u, 48u}, {2u, 120u}, {1u, 1u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        ASSERT_GE(ActorScreenInputToPembleHandler::bufferCapacity(w, h), VeskH263::requiredEncodeBufferSize(int(w), int(h)));
        ASSERT_GE(ActorScreenInputToPembleHandler::bufferCapacity(w, h), size_t(w) * h * 4);
        auto* grabber = new NoiseGrabber(tagZELImageFormat{w, h, kBGRA, 4});
        Zel2Sink sink{int(w), int(h)};
        {
            ActorScreenInputToPembleHandler input(grabber, nullptr, ZELRectCreate(300, 200, int(w), int(h)), 100,
                                                  kBGRA, 4, true);
            EXPECT_EQ("ActorScreenInputToPembleHandler", input.name());
            input.setCaptureHandler(&sink);
            std::set<CaptureHandler*> handlers;
            input.getCaptureHandlers(&handlers);
            EXPECT_EQ(std::set<CaptureHandler*>{&sink}, handlers);
            EXPECT_EQ(0, input.getRect().x);
            EXPECT_EQ(kBGRA, input.getPixelFormat());

            for (int recording = 0; recording < 2; ++recording) {
                const size_t before = sink.count();
                const int grabsBefore = grabber->grabs;
                input.prepareCapture();
                EXPECT_EQ(1u, threadNames().count("sam"));
                input.startCapture();
                ASSERT_TRUE(sink.waitFor(before + 8));
                input.pauseCapture();
                EXPECT_EQ(Paused, input.state());
                const size_t paused = sink.count();
                std::this_thread::sleep_for(50ms);
                EXPECT_EQ(paused, sink.count()) << "nothing in the pipeline while paused";
                input.unpauseCapture();
                ASSERT_TRUE(sink.waitFor(paused + 8));
                input.stopCapture();
                input.stopCapture(); // harmless
                EXPECT_EQ(Stopped, input.state());
                EXPECT_EQ(0u, threadNames().count("sam"));
                std::lock_guard<std::mutex> lock(sink.mutex);
                EXPECT_TRUE(sink.frames[before].key) << "every recording starts with a key frame";
                EXPECT_EQ((grabsBefore + 2) & 0xFF, sink.frames[before].grab) << "the first grab only primes";
            }
        }
        EXPECT_EQ(std::set<std::string>{"handler"}, sink.threads);
        EXPECT_EQ(0, sink.overwritten) << "a frame was grabbed into while it was written";
        for (size_t i = 0; i < sink.frames.size(); ++i) {
            // A key frame codes the picture the frame after it carries again.
            if (i == 0 || !sink.frames[i - 1].key) {
                EXPECT_GT(sink.frames[i].size, 1u) << "noise changes every block, frame " << i;
            }
            EXPECT_EQ(0, sink.frames[i].decoded);
        }
    }
}

TEST(ActorScreenInputToPembleHandler, RefusesWhatTheRouteCannotCode)
{
    struct Case {
        const char* what;
        tagZELImageFormat grabbed;
        tagZELRect rect;
        uint32_t stated;
        unsigned bytesPerPixel;
    };
    const uint32_t kRGBA = 0x52474241;
    const Case cases[] = {
        {"pixel format 32: no zel2 coder", {32, 16, 32, 4}, {0, 0, 32, 16}, 32, 4},
        {"the grabber fills RGBA, the route says BGRA", {32, 16, kRGBA, 4}, {0, 0, 32, 16}, kBGRA, 4},
        {"3 bytes a pixel", {32, 16, kBGRA, 4}, {0, 0, 32, 16}, kBGRA, 3},
        {"an area of another size", {32, 16, kBGRA, 4}, {0, 0, 32, 17}, kBGRA, 4},
        {"an empty area", {0, 16, kBGRA, 4}, {0, 0, 0, 16}, kBGRA, 4},
    };
    for (Case const& c : cases) {
        auto* grabber = new NoiseGrabber(c.grabbed);
        grabber->retain();
        EXPECT_THROW(ActorScreenInputToPembleHandler(grabber, nullptr, c.rect, 30, c.stated, c.bytesPerPixel, true),
                     ZELException)
            << c.what;
        grabber->release();
    }
}

} // namespace
