#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "core/position/CapturePosition.h"
#include "core/screen/FullFrameCapture.h"
#include "output/actors/ActorScreenInputToMOVHandler.h"

#include "ActorTestKit.h"

using namespace actortest;

namespace {

// Frame pixels that differ from the drawn test pattern (BGRA memory, top row first).
int patternMismatches(CaptureBuffer* buffer)
{
    FrameBuffer* frame = buffer->m_frame;
    int wrong = 0;
    for (uint32_t row = 0; row < frame->m_height; ++row)
        for (uint32_t column = 0; column < frame->m_width; ++column) {
            const unsigned char* p = frame->m_data + (size_t(row) * frame->m_width + column) * 4;
            const uint32_t rgb = zeltest::testPatternPixel(static_cast<int>(column), static_cast<int>(row));
            if (p[0] != (rgb & 0xff) || p[1] != ((rgb >> 8) & 0xff) || p[2] != ((rgb >> 16) & 0xff))
                ++wrong;
        }
    return wrong;
}

TEST(ActorScreenInputOnScreen, DeliversTwoSecondsOfTheDrawnPatternAtThirtyFramesASecond)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    client.fillScreen(0x000000);
    client.showPattern(100, 50, 160, 120);

    tagZELImageFormat format{160, 120, kBGRA, 4};
    auto* origin = new CapturePosition(100, 50);
    origin->retain();
    auto* grabber = new FullFrameCapture(&format, origin);
    RecordingSink sink;
    std::atomic<int> badFrames{0};
    sink.inspect = [&](CaptureBuffer* buffer) {
        if (patternMismatches(buffer) != 0)
            ++badFrames;
    };
    {
        ActorScreenInputToMOVHandler input(grabber, nullptr, ZELRectCreate(100, 50, 160, 120), 30, kBGRA, 4, false);
        input.setCaptureHandler(&sink);
        input.prepareCapture();
        auto started = std::chrono::steady_clock::now();
        input.startCapture();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        input.stopCapture();

        auto frames = sink.snapshot();
        ASSERT_GE(frames.size(), 30u) << "far too few frames for 2 s at 30 fps";
        int periods = 0;
        for (auto const& frame : frames) {
            EXPECT_EQ(frame.thread, "handler");
            EXPECT_GE(frame.periods, 1);
            EXPECT_FLOAT_EQ(frame.rate, 30);
            periods += frame.periods;
        }
        // The periods cover the time from the first frame to the last: never
        // more than the recording lasted (plus a tick already queued at the
        // stop), and short of it only by what a loaded machine delays.
        EXPECT_LE(periods, static_cast<int>(elapsed * 30) + 2);
        EXPECT_GE(periods, static_cast<int>(elapsed * 30) - 10);
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_GT(frames[i].captureTime, frames[i - 1].captureTime);
    }
    EXPECT_EQ(badFrames, 0);
    origin->release();
}

} // namespace
