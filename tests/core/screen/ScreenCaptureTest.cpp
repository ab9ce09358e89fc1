#include <gtest/gtest.h>

#include "core/position/CapturePosition.h"
#include "core/images/CursorBuffer.h"
#include "core/images/FrameBuffer.h"
#include "core/screen/FullFrameCapture.h"
#include "core/screen/FullFrameCaptureCGWindow.h"
#include "core/foundation/OSVersion.h"
#include "ZELCapture/ZELException.h"
#include "platform/x11/X11Connection.h"
#include "core/screen/openglscreencapture.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/ReferenceGrab.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace ZELCapture;

enum class Method { CoreGraphics, OpenGL };

// Retains an object for the scope (our objects start at count 0).
template <class T>
struct Held {
    explicit Held(T* p) : object(p) { object->retain(); }
    ~Held() { object->release(); }
    T* operator->() const { return object; }
    T* object;
};

// A capture of the frame format on a fixed origin, with its display bounds shown.
class ProbeCapture : public FullFrameCapture {
public:
    using FullFrameCapture::FullFrameCapture;
    CGRect displayBounds() const { return m_displayBounds; }
};

// The screen: black, the test pattern at (100, 50) and one reaching into the
// bottom-right corner; the system version chooses the grab method.
class ScreenCaptureOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_client.fillScreen(0x000000);
        m_client.showPattern(100, 50, 300, 200);
        m_client.showPattern(1800, 1000, 120, 80);
        useMethod(Method::CoreGraphics);
    }
    void TearDown() override
    {
        setSystemRootFolder("");
        resetScreenCaptureMethodForTesting();
    }

    void useMethod(Method method)
    {
        std::string folder = m_root.path() + "/System/Library/CoreServices";
        std::filesystem::remove_all(m_root.path() + "/System");
        if (method == Method::OpenGL) {
            std::filesystem::create_directories(folder);
            zeltest::writeFile(folder + "/SystemVersion.plist",
                               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key>"
                               "<string>10.6.8</string></dict></plist>");
        }
        setSystemRootFolder(m_root.path());
        resetScreenCaptureMethodForTesting();
    }

    zeltest::TempDir m_root;
    zeltest::DrawingClient m_client;
};

uint32_t pixelAt(FrameBuffer const& frame, int column, int memoryRow)
{
    const uint8_t* p = frame.m_data + (size_t(memoryRow) * frame.m_width + size_t(column)) * 4;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Compares a frame of the area (x, y, w, h) with ffmpeg's grab of its on-screen
// part in the same byte order; pixels off the screen must be opaque black.
void expectFrameLikeFfmpeg(FrameBuffer const& frame, int x, int y, bool bottomFirst, const char* ffmpegFormat)
{
    int w = int(frame.m_width), h = int(frame.m_height);
    int sx0 = std::max(x, 0), sy0 = std::max(y, 0), sx1 = std::min(x + w, 1920), sy1 = std::min(y + h, 1080);
    auto reference = zeltest::ffmpegGrab(sx0, sy0, sx1 - sx0, sy1 - sy0, ffmpegFormat);
    int bad = 0;
    for (int row = 0; row < h && bad < 5; ++row)
        for (int column = 0; column < w && bad < 5; ++column) {
            int gx = x + column, gy = y + row;
            int memoryRow = bottomFirst ? h - 1 - row : row;
            const uint8_t* p = frame.m_data + (size_t(memoryRow) * size_t(w) + size_t(column)) * 4;
            uint8_t expected[4] = {0, 0, 0, 255};
            if (gx >= sx0 && gx < sx1 && gy >= sy0 && gy < sy1) {
                const uint8_t* r = &reference[(size_t(gy - sy0) * size_t(sx1 - sx0) + size_t(gx - sx0)) * 4];
                std::copy(r, r + 3, expected);
            }
            if (!std::equal(p, p + 4, expected)) {
                ADD_FAILURE() << "screen pixel (" << gx << ", " << gy << ") differs: " << int(p[0]) << " "
                              << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
                ++bad;
            }
        }
}

TEST_F(ScreenCaptureOnScreen, FullFramesEqualFfmpegInBothFormatsAndBothRowOrders)
{
    struct Case {
        const char* name;
        Method method;
        uint32_t pixelFormat;
        const char* ffmpeg;
        int x, y, width, height;
    } cases[] = {
        {"CoreGraphics BGRA at an offset", Method::CoreGraphics, k32BGRAPixelFormat, "bgra", 90, 40, 320, 220},
        {"CoreGraphics RGBA at an offset", Method::CoreGraphics, k32RGBAPixelFormat, "rgba", 90, 40, 320, 220},
        {"CoreGraphics BGRA partly off the screen", Method::CoreGraphics, k32BGRAPixelFormat, "bgra", 1790, 990, 200, 150},
        {"CoreGraphics RGBA partly off the screen", Method::CoreGraphics, k32RGBAPixelFormat, "rgba", -20, -10, 200, 100},
        {"OpenGL BGRA at an offset", Method::OpenGL, k32BGRAPixelFormat, "bgra", 90, 40, 320, 220},
        {"OpenGL BGRA partly off the screen", Method::OpenGL, k32BGRAPixelFormat, "bgra", 1790, 990, 200, 150},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        useMethod(c.method);
        tagZELImageFormat format{uint32_t(c.width), uint32_t(c.height), c.pixelFormat, 4};
        Held<CapturePosition> origin(new CapturePosition(c.x, c.y));
        Held<FullFrameCapture> capture(new FullFrameCapture(&format, origin.object));
        Held<FrameBuffer> frame(new FrameBuffer(&format));
        std::memset(frame->m_data, 0x5a, frame->byteCount());
        ASSERT_TRUE(capture->captureFrame(frame.object));
        bool opengl = c.method == Method::OpenGL;
        EXPECT_EQ(capture->isFlipped(), opengl);
        EXPECT_EQ(screenCapturePixelFormat(), opengl ? k32BGRAPixelFormat : k32RGBAPixelFormat);
        auto rects = frame->getDirtyRects();
        ASSERT_TRUE(rects);
        ASSERT_EQ(rects->size(), 1u);
        EXPECT_TRUE(CGRectEqualToRect((*rects)[0], CGRectMake(0, 0, CGFloat(c.width), CGFloat(c.height))));
        expectFrameLikeFfmpeg(*frame.object, c.x, c.y, opengl, c.ffmpeg);
    }
}

// A one-row rectangle at the top of the area lands in the first memory row on
// the CoreGraphics method and in the last one on the OpenGL method; a rectangle
// half outside the area grabs only its inside half, and nothing else is touched.
TEST_F(ScreenCaptureOnScreen, RectanglesLandAtTheirPlaceInTheFrame)
{
    struct Case {
        const char* name;
        Method method;
        CGRect rect; // global
        int memoryRowOfScreenRow50;
    } cases[] = {
        {"CoreGraphics top row", Method::CoreGraphics, CGRectMake(100, 50, 300, 1), 0},
        {"OpenGL top row", Method::OpenGL, CGRectMake(100, 50, 300, 1), 99},
        {"CoreGraphics half outside on the left", Method::CoreGraphics, CGRectMake(50, 50, 100, 1), 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        useMethod(c.method);
        tagZELImageFormat format{200, 100, k32BGRAPixelFormat, 4};
        Held<CapturePosition> origin(new CapturePosition(100, 50));
        Held<FullFrameCapture> capture(new FullFrameCapture(&format, origin.object));
        Held<FrameBuffer> frame(new FrameBuffer(&format));
        std::memset(frame->m_data, 0x5a, frame->byteCount());
        capture->captureScreenRectToBuffer(frame->m_data, c.rect);
        int firstColumn = int(std::max(c.rect.origin.x, 100.0f)) - 100;
        int endColumn = std::min(int(c.rect.origin.x + c.rect.size.width), 300) - 100;
        for (int row = 0; row < 100; ++row)
            for (int column = 0; column < 200; ++column) {
                uint32_t v = pixelAt(*frame.object, column, row);
                bool grabbed = row == c.memoryRowOfScreenRow50 && column >= firstColumn && column < endColumn;
                if (!grabbed) {
                    ASSERT_EQ(v, 0x5a5a5a5au) << "touched row " << row << " column " << column;
                    continue;
                }
                uint32_t rgb = zeltest::testPatternPixel(column, 0);
                uint32_t expected = ((rgb & 0xff) << 24) | (rgb & 0xff00) << 8 | ((rgb >> 8) & 0xff00) | 0xff;
                ASSERT_EQ(v, expected) << "column " << column;
            }
    }
}

struct MovingOrigin {
    double x, y;
    static void callback(double* x, double* y, void* context)
    {
        auto* self = static_cast<MovingOrigin*>(context);
        *x = self->x;
        *y = self->y;
    }
};

TEST_F(ScreenCaptureOnScreen, AMovingOriginHasItsWholeNewAreaGrabbed)
{
    MovingOrigin where{90, 40};
    tagZELImageFormat format{120, 80, k32BGRAPixelFormat, 4};
    Held<CapturePosition> origin(new CapturePosition());
    origin->setPositionCallback(&MovingOrigin::callback, &where);
    Held<FullFrameCapture> capture(new FullFrameCapture(&format, origin.object));
    Held<FrameBuffer> frame(new FrameBuffer(&format));
    capture->captureFrame(frame.object);
    where = {250, 170}; // no overlap with the first area
    std::memset(frame->m_data, 0x5a, frame->byteCount());
    capture->captureFrame(frame.object);
    expectFrameLikeFfmpeg(*frame.object, 250, 170, false, "bgra");
}

TEST_F(ScreenCaptureOnScreen, AnAreaOnNoDisplayTakesTheMainDisplayAndSaysSo)
{
    tagZELImageFormat format{64, 48, k32BGRAPixelFormat, 4};
    Held<CapturePosition> origin(new CapturePosition(5000, 4000));
    testing::internal::CaptureStdout();
    Held<ProbeCapture> capture(new ProbeCapture(&format, origin.object));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "No displays intersect the recording area(5000.000000, 4000.000000, 64.000000, 48.000000)! "
                   "Selecting the main display ...\n");
    EXPECT_TRUE(CGRectEqualToRect(capture->displayBounds(), CGDisplayBounds(CGMainDisplayID())));
    Held<FrameBuffer> frame(new FrameBuffer(&format));
    std::memset(frame->m_data, 0x5a, frame->byteCount());
    capture->captureFrame(frame.object);
    EXPECT_EQ(pixelAt(*frame.object, 10, 10), 0x000000ffu) << "off the screen is black";
}

TEST_F(ScreenCaptureOnScreen, WindowListCaptureGrabsAtTheOrigin)
{
    tagZELImageFormat format{320, 220, k32BGRAPixelFormat, 4};
    Held<CapturePosition> origin(new CapturePosition(90, 40));
    Held<FullFrameCaptureCGWindow> capture(new FullFrameCaptureCGWindow(&format, origin.object));
    Held<FrameBuffer> frame(new FrameBuffer(&format));
    ASSERT_TRUE(capture->captureFrame(frame.object));
    ASSERT_TRUE(frame->getDirtyRects());
    EXPECT_EQ(frame->getDirtyRects()->size(), 1u);
    expectFrameLikeFfmpeg(*frame.object, 90, 40, false, "bgra");
}

// The default-constructed capture has no origin: destroying it must not stop the process.
class OriginlessCapture : public ScreenCapture {
public:
    void captureDirtyArea(FrameBuffer*) override {}
    bool captureFrame(FrameBuffer*) override { return false; }
};

TEST(ScreenCaptureWithoutOrigin, IsDestroyedAndGrabsNothing)
{
    auto* capture = new OriginlessCapture;
    capture->retain();
    std::vector<unsigned char> memory(16, 0x5a);
    capture->captureScreenRectToBuffer(memory.data());
    EXPECT_EQ(memory, std::vector<unsigned char>(16, 0x5a));
    tagZELRect area = capture->getArea();
    EXPECT_EQ(area.width, 0);
    capture->release();
}

TEST(ScreenCaptureWithoutDisplay, ConstructionIsASetupFailureAndReleasesTheOrigin)
{
    platform::x11::closeConnectionForTesting(); // earlier tests of the process may have opened it
    zeltest::ScopedEnv noDisplay("DISPLAY", ":" + std::to_string(60000 + getpid() % 5000));
    tagZELImageFormat format{64, 48, k32BGRAPixelFormat, 4};
    Held<CapturePosition> origin(new CapturePosition(0, 0));
    EXPECT_THROW(new FullFrameCapture(&format, origin.object), SetupException);
    EXPECT_EQ(origin->retainCount(), 1) << "the failed capture kept its origin";
}

TEST(ScreenGrabberChoice, NoSystemVersionFileChoosesCoreGraphics)
{
    zeltest::TempDir empty;
    setSystemRootFolder(empty.path());
    resetScreenCaptureMethodForTesting();
    EXPECT_EQ(getOSVersion(), -1);
    EXPECT_EQ(screenCapturePixelFormat(), k32RGBAPixelFormat);
    EXPECT_EQ(screenCaptureIsFlipped(), 0);
    setSystemRootFolder("");
    resetScreenCaptureMethodForTesting();
}

} // namespace
