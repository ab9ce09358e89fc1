// A CSC2Thread on the real screen: a private display shows the test pattern,
// XTest places the pointer, and the frames must show both.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/inputs/CSC2Thread.h"
#include "core/images/CaptureBuffer.h"
#include "core/position/CapturePosition.h"
#include "core/cursor/CustomCursorCapture.h"
#include "core/images/FrameBuffer.h"
#include "core/screen/FullFrameCapture.h"
#include "core/screen/openglscreencapture.h"
#include "platform/corefoundation/CFTime.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"
#include "support/ScreenInputDoubles.h"
#include "support/XTestInput.h"

using namespace ZELCapture;
using zeltest::ReceivedFrame;
using zeltest::RecordingVideoHandler;
using zeltest::Retained;

namespace {

constexpr int kAreaX = 100, kAreaY = 80, kAreaWidth = 320, kAreaHeight = 240;
constexpr float kRate = 30;

// The whole area every frame; grab `failAt` fails once, after moving the
// pointer, so the failed tick's cursor and the next tick's differ.
class FailingOnceCapture : public FullFrameCapture {
public:
    FailingOnceCapture(tagZELImageFormat* format, CapturePosition* origin, int failAt, int moveToX, int moveToY)
        : FullFrameCapture(format, origin), m_failAt(failAt), m_moveToX(moveToX), m_moveToY(moveToY)
    {
    }
    bool captureFrame(FrameBuffer* frame) override
    {
        int grab = ++m_grabs;
        bool ok = FullFrameCapture::captureFrame(frame);
        uint32_t stamp = uint32_t(grab);
        std::memcpy(frame->m_data + frame->byteCount() - sizeof stamp, &stamp, sizeof stamp);
        if (grab == m_failAt) {
            zeltest::movePointer(m_moveToX, m_moveToY);
            return false;
        }
        return ok;
    }
    std::atomic<int> m_grabs{0};

private:
    int m_failAt, m_moveToX, m_moveToY;
};

struct Pixel {
    uint8_t r, g, b;
};

// The frame's pixel at (x, y) of the area, whatever the grab's byte order.
Pixel pixelAt(FrameBuffer const* frame, int x, int y)
{
    const uint8_t* p = frame->m_data + (size_t(y) * frame->m_width + size_t(x)) * 4;
    if (frame->m_pixelFormat == k32BGRAPixelFormat)
        return {p[2], p[1], p[0]};
    return {p[0], p[1], p[2]};
}

class CSC2ThreadOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        m_client.showPattern(kAreaX, kAreaY, kAreaWidth, kAreaHeight);
        zeltest::movePointer(kAreaX + 50, kAreaY + 20);
    }

    // Records with a FailingOnceCapture (failAt 0: never fails) and checks every
    // frame's pixels against the pattern as it arrives.
    struct Recording {
        Retained<RecordingVideoHandler> handler{new RecordingVideoHandler()};
        Retained<FailingOnceCapture> screen;
        Retained<CSC2Thread> input;
        std::atomic<int> badPixels{0};
        Recording(int failAt, int moveToX, int moveToY)
            : screen(makeScreen(failAt, moveToX, moveToY)), input(makeInput(screen.get()))
        {
            handler->m_inspect = [this](CaptureBuffer* slot) {
                FrameBuffer* frame = slot->getFrameBuffer();
                for (int y = 0; y < kAreaHeight; y += 37)
                    for (int x = 0; x < kAreaWidth; x += 29) {
                        uint32_t want = zeltest::testPatternPixel(x, y);
                        Pixel got = pixelAt(frame, x, y);
                        if (got.r != ((want >> 16) & 0xff) || got.g != ((want >> 8) & 0xff) || got.b != (want & 0xff))
                            ++badPixels;
                    }
            };
            handler->m_grabAtLastPixel = true;
            input->setCaptureHandler(handler.get());
        }
        static FailingOnceCapture* makeScreen(int failAt, int moveToX, int moveToY)
        {
            tagZELImageFormat format{kAreaWidth, kAreaHeight, screenCapturePixelFormat(), 4};
            Retained<CapturePosition> origin(new CapturePosition(kAreaX, kAreaY));
            return new FailingOnceCapture(&format, origin.get(), failAt, moveToX, moveToY);
        }
        static CSC2Thread* makeInput(ScreenCapture* screen)
        {
            std::vector<unsigned char> arrow(8 * 8 * 4, 0xff);
            tagZELImageFormat cursorFormat{8, 8, kZELPixelFormatARGB, 4};
            Retained<CustomCursorCapture> cursor(new CustomCursorCapture(arrow.data(), &cursorFormat, 0, 0));
            return new CSC2Thread(screen, cursor.get(), kRate, false, 0, 4);
        }
    };

    zeltest::DrawingClient m_client;
};

const double kPeriod = double(1.0f / kRate);

// Frames in order, stamped later and later, standing for the time between them.
void expectASteadyRecording(std::vector<ReceivedFrame> const& frames)
{
    ASSERT_GE(frames.size(), 2u);
    double periods = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(frames[i].grab, frames[i - 1].grab);
            EXPECT_GT(frames[i].captureTime, frames[i - 1].captureTime);
        }
        EXPECT_EQ(frames[i].rate, kRate);
        if (i + 1 < frames.size()) {
            periods += frames[i].periods;
        }
    }
    double span = frames.back().captureTime - frames.front().captureTime;
    EXPECT_NEAR(periods * kPeriod, span, kPeriod) << frames.size() << " frames";
}

TEST_F(CSC2ThreadOnScreen, RecordsTwoSecondsOfPatternAndCursor)
{
    Recording rec(0, 0, 0);
    rec.input->prepareCapture();
    rec.input->startCapture();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    rec.input->stopCapture();

    std::vector<ReceivedFrame> frames = rec.handler->frames();
    expectASteadyRecording(frames);
    EXPECT_GE(frames.size(), 30u) << "far fewer frames than 2 s at 30 per second";
    EXPECT_EQ(rec.badPixels.load(), 0);
    for (ReceivedFrame const& f : frames) {
        ASSERT_TRUE(f.hasCursor);
        // Frame coordinates, y counted from the bottom of the area (the grab is not flipped).
        EXPECT_EQ(f.cursorPosition.x, 50.0f);
        EXPECT_EQ(f.cursorPosition.y, float(kAreaHeight - 20));
    }
}

TEST_F(CSC2ThreadOnScreen, PauseLeavesOutThePausedTime)
{
    Recording rec(0, 0, 0);
    rec.input->prepareCapture();
    CFAbsoluteTime started = CFAbsoluteTimeGetCurrent();
    rec.input->startCapture();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    rec.input->pauseCapture();
    CFAbsoluteTime paused = CFAbsoluteTimeGetCurrent();
    size_t beforePause = rec.handler->count();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(rec.handler->count(), beforePause);
    CFAbsoluteTime resumed = CFAbsoluteTimeGetCurrent();
    rec.input->unpauseCapture();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    rec.input->stopCapture();
    CFAbsoluteTime stopped = CFAbsoluteTimeGetCurrent();

    std::vector<ReceivedFrame> frames = rec.handler->frames();
    ASSERT_GT(frames.size(), beforePause + 2);
    std::vector<ReceivedFrame> first(frames.begin(), frames.begin() + long(beforePause));
    std::vector<ReceivedFrame> second(frames.begin() + long(beforePause), frames.end());
    expectASteadyRecording(first);
    expectASteadyRecording(second);
    EXPECT_GE(second.front().captureTime - first.back().captureTime, resumed - paused);
    // The frames stand for the recording without the pause.
    double recorded = 0;
    for (ReceivedFrame const& f : frames)
        recorded += f.periods * kPeriod;
    EXPECT_LE(recorded, (stopped - started) - (resumed - paused) + 2 * kPeriod);
    EXPECT_EQ(rec.badPixels.load(), 0);
}

TEST_F(CSC2ThreadOnScreen, FailedGrabLeavesNoStaleCursor)
{
    Recording rec(5, kAreaX + 200, kAreaY + 100);
    rec.input->prepareCapture();
    rec.input->startCapture();
    ASSERT_TRUE(rec.handler->waitFor(10));
    rec.input->stopCapture();

    std::vector<ReceivedFrame> frames = rec.handler->frames();
    expectASteadyRecording(frames);
    for (ReceivedFrame const& f : frames) {
        SCOPED_TRACE(f.grab);
        EXPECT_NE(f.grab, 5u); // the failed grab is never handed over
        CGPoint expected = f.grab < 5 ? CGPoint{50, float(kAreaHeight - 20)} : CGPoint{200, float(kAreaHeight - 100)};
        EXPECT_EQ(f.cursorPosition.x, expected.x);
        EXPECT_EQ(f.cursorPosition.y, expected.y);
        if (f.grab == 6) {
            EXPECT_GE(f.periods, 2); // it also stands for the failed tick
        }
    }
}

} // namespace
