#include <gtest/gtest.h>

#include "core/position/CapturePosition.h"
#include "core/screen/DirtyRectCapture.h"
#include "core/images/FrameBuffer.h"
#include "core/foundation/OSVersion.h"
#include "core/screen/openglscreencapture.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace ZELCapture;
using namespace std::chrono_literals;

// Exposes the collector so a test can wait for the window server's report.
class ProbeDirect : public DirtyRectCaptureDirect {
public:
    using DirtyRectCaptureDirect::DirtyRectCaptureDirect;
    bool waitForCollected(CGRect globalRect)
    {
        for (int i = 0; i < 500; ++i) {
            auto rects = m_collector->getDirtyRects();
            for (auto const& r : *rects)
                if (CGRectContainsRect(r, globalRect))
                    return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

class DirtyRectCaptureOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        setSystemRootFolder(m_root.path());
        resetScreenCaptureMethodForTesting();
    }
    void TearDown() override
    {
        setSystemRootFolder("");
        resetScreenCaptureMethodForTesting();
    }
    void useOpenGL()
    {
        std::string folder = m_root.path() + "/System/Library/CoreServices";
        std::filesystem::create_directories(folder);
        zeltest::writeFile(folder + "/SystemVersion.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key>"
                           "<string>10.6.8</string></dict></plist>");
        resetScreenCaptureMethodForTesting();
    }

    zeltest::TempDir m_root;
    zeltest::DrawingClient m_client;
};

uint32_t bgraAt(FrameBuffer const& frame, int x, int memoryRow)
{
    const uint8_t* p = frame.m_data + (size_t(memoryRow) * frame.m_width + size_t(x)) * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

TEST_F(DirtyRectCaptureOnScreen, GrabsTheWholeAreaFirstThenOnlyWhatChanged)
{
    tagZELImageFormat format{800, 600, k32BGRAPixelFormat, 4};
    auto* origin = new CapturePosition(100, 50);
    origin->retain();
    auto* capture = new ProbeDirect(&format, origin);
    capture->retain();
    auto* frame = new FrameBuffer(&format);
    frame->retain();

    ASSERT_TRUE(capture->captureFrame(frame));
    auto first = frame->getDirtyRects();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_TRUE(CGRectEqualToRect((*first)[0], CGRectMake(0, 0, 800, 600))) << "the first frame is whole";

    // Reports of the set-up's drawing (and the first, whole-screen one) come
    // late, later still on a loaded machine: let them pass, until five grabs
    // in a row find nothing.
    int quiet = 0;
    for (int i = 0; i < 200 && quiet < 5; ++i) {
        std::this_thread::sleep_for(20ms);
        capture->captureFrame(frame);
        quiet = frame->getDirtyRects()->empty() ? quiet + 1 : 0;
    }
    ASSERT_EQ(quiet, 5) << "the screen never settled";
    std::memset(frame->m_data, 0x5a, frame->byteCount());
    m_client.showRectangles({{300, 200, 40, 30, 0x123456}});
    ASSERT_TRUE(capture->waitForCollected(CGRectMake(300, 200, 40, 30)));
    capture->captureFrame(frame);
    auto rects = frame->getDirtyRects();
    ASSERT_FALSE(rects->empty());
    CGRect drawnInFrame = CGRectMake(200, 150, 40, 30);
    bool covered = false;
    for (auto const& r : *rects) {
        covered = covered || CGRectContainsRect(r, drawnInFrame);
        EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 0, 800, 600), r)) << "a rectangle beyond the frame";
        EXPECT_LT(r.size.width * r.size.height, 800.f * 600.f / 4) << "more than the change was grabbed";
    }
    EXPECT_TRUE(covered);
    EXPECT_EQ(bgraAt(*frame, 210, 160), 0x123456u) << "the change was not grabbed";
    EXPECT_EQ(bgraAt(*frame, 10, 10), 0x5a5a5au) << "pixels away from the change were grabbed";

    capture->captureFrame(frame);
    EXPECT_TRUE(frame->getDirtyRects()->empty()) << "nothing changed, nothing listed";
    frame->release();
    capture->release();
    origin->release();
}

// Height 600, flipped: a rectangle at area y 0 with height 8 is listed at y 592.
TEST_F(DirtyRectCaptureOnScreen, BottomFirstFramesListRectanglesFromTheBottom)
{
    useOpenGL();
    tagZELImageFormat format{800, 600, k32BGRAPixelFormat, 4};
    auto* origin = new CapturePosition(0, 100);
    origin->retain();
    auto* capture = new ProbeDirect(&format, origin);
    capture->retain();
    auto* frame = new FrameBuffer(&format);
    frame->retain();
    capture->captureFrame(frame);
    m_client.showRectangles({{400, 90, 10, 12, 0xabcdef}}); // reaches 2 rows into the area's top
    ASSERT_TRUE(capture->waitForCollected(CGRectMake(400, 100, 10, 2)));
    capture->captureFrame(frame);
    auto rects = frame->getDirtyRects();
    bool listed = false; // the area's top rows are the frame's last
    for (auto const& r : *rects)
        listed = listed || CGRectContainsRect(r, CGRectMake(400, 598, 10, 2));
    EXPECT_TRUE(listed);
    EXPECT_EQ(bgraAt(*frame, 405, 599), 0xabcdefu);
    frame->release();
    capture->release();
    origin->release();
}

struct Movable {
    double x = 0, y = 0;
    static void callback(double* x, double* y, void* context)
    {
        *x = static_cast<Movable*>(context)->x;
        *y = static_cast<Movable*>(context)->y;
    }
};

TEST_F(DirtyRectCaptureOnScreen, RectanglesCollectedBeforeTheOriginMovedAreClippedToTheFrame)
{
    Movable where;
    tagZELImageFormat format{400, 300, k32BGRAPixelFormat, 4};
    auto* origin = new CapturePosition();
    origin->retain();
    origin->setPositionCallback(&Movable::callback, &where);
    auto* capture = new ProbeDirect(&format, origin);
    capture->retain();
    auto* frame = new FrameBuffer(&format);
    frame->retain();
    capture->captureFrame(frame);
    m_client.showRectangles({{300, 200, 60, 60, 0x00ff00}});
    ASSERT_TRUE(capture->waitForCollected(CGRectMake(300, 200, 60, 60)));
    where = {340, 0}; // the collected rectangle now starts left of the area
    testing::internal::CaptureStderr();
    capture->captureFrame(frame);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("dirty rect outside of capture bounds"), std::string::npos);
    for (auto const& r : *frame->getDirtyRects()) {
        EXPECT_GE(r.origin.x, 0.f);
        EXPECT_GE(r.origin.y, 0.f);
        EXPECT_LE(r.origin.x + r.size.width, 400.f);
        EXPECT_LE(r.origin.y + r.size.height, 300.f);
    }
    frame->release();
    capture->release();
    origin->release();
}

// Collectors come and go while rectangles are drawn all the time: nothing
// crashes, and a collector alive while a rectangle is drawn collects all of it.
TEST_F(DirtyRectCaptureOnScreen, CollectorsStartingAndStoppingWhileDrawingLoseNothing)
{
    std::atomic<bool> stop{false};
    std::thread painter([&] {
        zeltest::DrawingClient client;
        for (uint32_t i = 0; !stop; ++i) {
            client.showRectangles({{int(i * 37 % 1800), int(i * 53 % 1000), 30, 20, 0x010203u * (i % 80)}});
            if (i % 40 == 0)
                client.clear();
        }
    });
    tagZELImageFormat format{1920, 1080, k32BGRAPixelFormat, 4};
    auto* origin = new CapturePosition(0, 0);
    origin->retain();
    for (int round = 0; round < 20; ++round) {
        auto* capture = new ProbeDirect(&format, origin);
        capture->retain();
        zeltest::DrawingClient own;
        int x = 100 + round * 40, y = 500;
        own.showRectangles({{x, y, 25, 15, 0xffffff}});
        EXPECT_TRUE(capture->waitForCollected(CGRectMake(x, y, 25, 15))) << "round " << round;
        capture->release();
    }
    stop = true;
    painter.join();
    origin->release();
}

} // namespace
