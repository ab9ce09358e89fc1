#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <memory>

#include "ZELCapture/ZELException.h"
#include "output/actors/ActorScreenInputToDeltaRLEZlib.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/KARVTestKit.h"

#include "ActorTestKit.h"

using namespace actortest;
using namespace std::chrono_literals;

namespace {

// The scripted grabber's frames (every pixel counts the grabs), reporting the
// whole area on the first grab and a small changed rectangle after it.
class RectGrabber : public ScriptedGrabber {
public:
    RectGrabber(unsigned width, unsigned height) : ScriptedGrabber(width, height, false) {}
    void captureDirtyArea(FrameBuffer* frame) override
    {
        ScriptedGrabber::captureDirtyArea(frame);
        const int grab = grabs;
        auto rects = boost::make_shared<std::vector<CGRect>>();
        if (grab == 1)
            rects->push_back(CGRectMake(0, 0, CGFloat(frame->m_width), CGFloat(frame->m_height)));
        else if (grab % 3 != 0)
            rects->push_back(CGRectMake(CGFloat(grab % 40), CGFloat(grab % 20), 9, 5));
        frame->setDirtyRects(rects);
    }
};

// A grabber built in a given format.
class FormatGrabber : public ScriptedGrabber {
public:
    explicit FormatGrabber(tagZELImageFormat format) : ScriptedGrabber(format.width, format.height, false)
    {
        m_format = format;
    }
};

// Decodes every frame it is given onto its own picture and compares the
// coded rectangles with the frame's pixels.
class DecodingSink : public zeltest::IdleCaptureHandler<CompressedVideoCaptureHandler> {
public:
    DecodingSink(int width, int height) : picture(width, height) {}
    void videoEvent(VideoEventIssuer*, CompressedCaptureBuffer* buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(currentThreadName());
        FrameBuffer* frame = buffer->m_buffer->m_frame;
        std::vector<CGRect> rects = buffer->m_keyFrame
                                        ? std::vector<CGRect>{CGRectMake(0, 0, CGFloat(picture.width),
                                                                         CGFloat(picture.height))}
                                        : *frame->getDirtyRects();
        try {
            karvtest::decodeFrame(buffer->m_data, buffer->m_usedDataSize, rects, true, 0x00FFFFFF, picture);
        } catch (std::exception const& e) {
            failures.push_back(e.what());
        }
        for (CGRect const& r : *frame->getDirtyRects())
            for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
                for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x)
                    if (std::memcmp(picture.at(x, y), frame->m_data + (size_t(y) * frame->m_width + x) * 4, 3) != 0)
                        ++wrongPixels;
        keys.push_back(buffer->m_keyFrame);
        changed.notify_all();
    }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return keys.size() >= n; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return keys.size();
    }

    std::mutex mutex;
    std::condition_variable changed;
    karvtest::Picture picture;
    std::vector<bool> keys;
    std::vector<std::string> failures;
    std::set<std::string> threads;
    int wrongPixels = 0;
};

TEST(ActorScreenInputToDeltaRLEZlib, CodesFramesThroughItsActorsAcrossPauseAndRestart)
{
    auto* grabber = new RectGrabber(64, 48);
    DecodingSink sink(64, 48);
    {
        ActorScreenInputToDeltaRLEZlib input(grabber, nullptr, ZELRectCreate(300, 200, 64, 48), 100, 1000, 1000.0f, kBGRA,
                                             4, false, 3);
        EXPECT_EQ("ActorScreenInputToDeltaRLEZlib", input.name());
        input.setCaptureHandler(&sink);
        std::set<CaptureHandler*> handlers;
        input.getCaptureHandlers(&handlers);
        EXPECT_EQ(std::set<CaptureHandler*>{&sink}, handlers);
        EXPECT_EQ(0, input.getRect().x);
        EXPECT_EQ(kBGRA, input.getPixelFormat());

        for (int recording = 0; recording < 2; ++recording) {
            const size_t before = sink.count();
            input.prepareCapture();
            auto names = threadNames();
            EXPECT_EQ(1u, names.count("rle"));
            EXPECT_EQ(1u, names.count("zlib-system"));
            EXPECT_EQ(3u, names.count("zlib"));
            input.startCapture();
            ASSERT_TRUE(sink.waitFor(before + 10));
            input.pauseCapture();
            EXPECT_EQ(Paused, input.state());
            const size_t paused = sink.count();
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(paused, sink.count()) << "nothing in the pipeline while paused";
            input.unpauseCapture();
            ASSERT_TRUE(sink.waitFor(paused + 10));
            input.stopCapture();
            input.stopCapture(); // harmless
            EXPECT_EQ(Stopped, input.state());
            EXPECT_EQ(0u, threadNames().count("zlib"));
            EXPECT_EQ(0u, threadNames().count("rle"));
            EXPECT_TRUE(sink.keys[before]) << "every recording starts with a key frame";
        }
    }
    EXPECT_EQ(std::set<std::string>{"handler"}, sink.threads);
    EXPECT_TRUE(sink.failures.empty()) << sink.failures.front();
    EXPECT_EQ(0, sink.wrongPixels);
}

TEST(ActorScreenInputToDeltaRLEZlib, RefusesWhatTheStreamCannotState)
{
    struct Case {
        const char* what;
        tagZELImageFormat grabbed;
        tagZELRect rect;
        uint32_t stated;
        unsigned bytesPerPixel;
        int workers;
    };
    const Case cases[] = {
        {"the grabber fills RGBA, the stream says BGRA", {32, 16, 0x52474241, 4}, {0, 0, 32, 16}, kBGRA, 4, 1},
        {"a format the stream has no mask for", {32, 16, 0x52474241, 4}, {0, 0, 32, 16}, 0x52474241, 4, 1},
        {"3 bytes a pixel", {32, 16, kBGRA, 4}, {0, 0, 32, 16}, kBGRA, 3, 1},
        {"an area of another size", {32, 16, kBGRA, 4}, {0, 0, 32, 17}, kBGRA, 4, 1},
        {"no workers", {32, 16, kBGRA, 4}, {0, 0, 32, 16}, kBGRA, 4, 0},
        {"more workers than codes", {32, 16, kBGRA, 4}, {0, 0, 32, 16}, kBGRA, 4, 33},
    };
    for (Case const& c : cases) {
        auto* grabber = new FormatGrabber(c.grabbed);
        grabber->retain();
        EXPECT_THROW(ActorScreenInputToDeltaRLEZlib(grabber, nullptr, c.rect, 30, 30, 2.0f, c.stated,
                                                    c.bytesPerPixel, false, c.workers),
                     ZELException)
            << c.what;
        grabber->release();
    }
}

} // namespace
