#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "core/cursor/CGSLiveCursorProperties.h"
#include "core/cursor/CarbonMouseLocation.h"
#include "core/images/CursorBuffer.h"
#include "core/cursor/CustomCursorCapture.h"
#include "core/cursor/MouseEvent.h"
#include "core/cursor/MouseEventCapture.h"
#include "core/cursor/NSCursorCapture.h"
#include "core/cursor/QDCursorCapture.h"
#include "core/images/ZELImage.h"
#include "platform/coregraphics/CGCursor.h"
#include "platform/quickdraw/QDCursor.h"
#include "support/CursorKit.h"
#include "support/PrivateDisplay.h"
#include "support/XTestInput.h"

using namespace ZELCapture;

namespace {

// A mouse that is wherever the test puts it; counts its updates.
class ScriptedMouse : public MouseLocationCapture {
public:
    explicit ScriptedMouse(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~ScriptedMouse() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    void updateLocation() override
    {
        ++updates;
        m_keptX = x;
        m_keptY = y;
    }
    float getMouseX() override { return m_keptX; }
    float getMouseY() override { return m_keptY; }
    void getMouseLocation(int* px, int* py) override
    {
        *px = int(m_keptX);
        *py = int(m_keptY);
    }
    void getMouseLocation(float* px, float* py) override
    {
        *px = m_keptX;
        *py = m_keptY;
    }
    float x = 0, y = 0;
    int updates = 0;

private:
    int* m_destroyed;
    float m_keptX = 0, m_keptY = 0;
};

class NoProperties : public LiveCursorProperties {
public:
    bool visible() override { return true; }
    bool drawnInFrameBuffer() override { return false; }
};

std::vector<unsigned char> customPixels(size_t count)
{
    std::vector<unsigned char> pixels(count);
    for (size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<unsigned char>(i * 5 + 3);
    return pixels;
}

TEST(CursorCaptureBase, NewCaptureHasNoHotSpotAndNoMouse)
{
    NoProperties properties;
    properties.retain();
    {
        QDCursorCapture capture(&properties);
        EXPECT_EQ(capture.getHotSpot().x, 0.0f);
        EXPECT_EQ(capture.getHotSpot().y, 0.0f);
        EXPECT_EQ(capture.mouseLocationCapture(), nullptr);
        EXPECT_EQ(properties.retainCount(), 2) << "a live capture retains its properties";
    }
    EXPECT_EQ(properties.retainCount(), 1);
}

TEST(CursorCaptureBase, LocationIsReadAfreshAndTheMouseReplacedOnce)
{
    int destroyed = 0;
    auto* first = new ScriptedMouse(&destroyed);
    auto* second = new ScriptedMouse(&destroyed);
    {
        std::vector<unsigned char> pixels = customPixels(4);
        tagZELImageFormat format = {1, 1, kZELPixelFormatBGRA, 4};
        CustomCursorCapture capture(pixels.data(), &format, 0, 0);
        capture.setMouseLocationCapture(first);
        capture.setMouseLocationCapture(second);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(second->retainCount(), 1);
        second->x = 12.5f;
        second->y = 40;
        CGPoint where = capture.getLocation();
        EXPECT_EQ(where.x, 12.5f);
        EXPECT_EQ(where.y, 40.0f);
        second->x = 13;
        EXPECT_EQ(capture.getLocation().x, 13.0f);
        EXPECT_EQ(second->updates, 2);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(CursorCaptureDeathTest, BrokenInvariantsEndInTheAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NoProperties* properties = new NoProperties;
    EXPECT_DEATH(
        {
            QDCursorCapture capture(properties);
            capture.getLocation();
        },
        "m_pMouseLocationCapture.*CursorCapture");
    EXPECT_DEATH(
        {
            NSCursorCapture capture(properties);
            CursorBuffer buffer;
            capture.captureCursor(&buffer);
        },
        "false.*LiveCursorCapture");
    delete properties;
}

TEST(CustomCursorCaptureTest, DeliversItsImageOncePerBuffer)
{
    std::vector<unsigned char> pixels = customPixels(3 * 2 * 4);
    tagZELImageFormat format = {3, 2, kZELPixelFormatBGRA, 4};
    CustomCursorCapture capture(pixels.data(), &format, 3, 7);
    auto* mouse = new ScriptedMouse;
    capture.setMouseLocationCapture(mouse);
    EXPECT_EQ(capture.getHotSpot().x, 3.0f);
    EXPECT_EQ(capture.getHotSpot().y, 7.0f);
    ZELImage* image = capture.getCursorImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(capture.getCursorImage(), image);
    EXPECT_EQ(std::memcmp(image->m_data, pixels.data(), pixels.size()), 0);
    capture.setCursorImage(nullptr);
    EXPECT_EQ(capture.getCursorImage(), image) << "the image is fixed";

    CursorBuffer buffer;
    buffer.m_visible = false;
    buffer.m_needsDrawing = false;
    mouse->x = 50;
    mouse->y = 60;
    capture.captureCursor(&buffer);
    EXPECT_TRUE(buffer.m_changed);
    EXPECT_EQ(buffer.m_cursorId, 1u);
    EXPECT_EQ(buffer.m_width, 3u);
    EXPECT_EQ(buffer.m_pixelFormat, kZELPixelFormatBGRA);
    ASSERT_NE(buffer.m_data, image->m_data);
    EXPECT_EQ(std::memcmp(buffer.m_data, pixels.data(), pixels.size()), 0);
    EXPECT_EQ(buffer.m_hotSpot.x, 3.0f);
    EXPECT_EQ(buffer.m_hotSpot.y, 7.0f);
    EXPECT_EQ(buffer.m_position.x, 50.0f);
    EXPECT_FALSE(buffer.m_visible) << "visibility is left as it was";
    EXPECT_FALSE(buffer.m_needsDrawing);

    unsigned char* delivered = buffer.m_data;
    buffer.m_data[0] ^= 0xFF;
    mouse->x = 70;
    capture.captureCursor(&buffer);
    EXPECT_FALSE(buffer.m_changed);
    EXPECT_EQ(buffer.m_position.x, 70.0f);
    EXPECT_EQ(buffer.m_data, delivered);
    EXPECT_NE(buffer.m_data[0], pixels[0]) << "an unchanged buffer is not copied into again";

    CursorBuffer other(16, 16, kZELPixelFormatARGB, 4);
    other.m_cursorId = 5;
    capture.captureCursor(&other);
    EXPECT_TRUE(other.m_changed);
    EXPECT_EQ(other.m_cursorId, 1u);
    EXPECT_EQ(other.m_width, 3u);
    EXPECT_EQ(std::memcmp(other.m_data, pixels.data(), pixels.size()), 0);
}

TEST(CustomCursorCaptureTest, RefusesPixelsThatAreNotFourBytes)
{
    std::vector<unsigned char> pixels = customPixels(64);
    for (unsigned bytes : {1u, 2u, 3u, 8u}) {
        tagZELImageFormat format = {2, 2, kZELPixelFormatBGRA, bytes};
        EXPECT_THROW(CustomCursorCapture(pixels.data(), &format, 0, 0), ZELException) << bytes;
    }
    tagZELImageFormat format = {2, 2, kZELPixelFormatBGRA, 4};
    EXPECT_THROW(CustomCursorCapture(nullptr, &format, 0, 0), ZELException);
}

// A QuickDraw cursor source scripted by the test.
class ScriptedCursorData {
public:
    explicit ScriptedCursorData(int failures) : m_failures(failures)
    {
        platform::quickdraw::setCursorDataHook([this](PixMapHandle* map, Point* hotSpot) { return answer(map, hotSpot); });
    }
    ~ScriptedCursorData() { platform::quickdraw::setCursorDataHook(nullptr); }

    int calls = 0;
    int16_t rowBytes = int16_t(0x8000 | 64);
    Rect bounds = {0, 0, 16, 16};
    Point hotSpot = {5, 9}; // v, h

private:
    OSErr answer(PixMapHandle* map, Point* spot)
    {
        ++calls;
        *map = nullptr;
        if (m_failures-- > 0)
            return -1;
        size_t stride = size_t(rowBytes & 0x3FFF);
        size_t rows = size_t(std::max(0, bounds.bottom - bounds.top));
        Ptr pixels = NewPtrClear(stride * rows);
        // Each pixel a big-endian ARGB word: alpha, red = row, green = column, blue; 0xEE padding.
        for (size_t row = 0; row < rows; ++row) {
            auto* out = reinterpret_cast<unsigned char*>(pixels) + row * stride;
            std::memset(out, 0xEE, stride);
            for (int column = 0; column < bounds.right - bounds.left && size_t(column) * 4 + 4 <= stride; ++column) {
                out[column * 4 + 0] = 200;
                out[column * 4 + 1] = uint8_t(row);
                out[column * 4 + 2] = uint8_t(column);
                out[column * 4 + 3] = 77;
            }
        }
        *map = NewPixMap();
        (**map)->baseAddr = pixels;
        (**map)->rowBytes = rowBytes;
        (**map)->bounds = bounds;
        *spot = hotSpot;
        return noErr;
    }
    int m_failures;
};

TEST(QDCursorCaptureTest, CopiesRowsByTheMaskedStrideAndSwapsToBgra)
{
    ScriptedCursorData data(2);
    QDCursorCapture capture(nullptr);
    ZELImage* image = capture.getCursorImage();
    EXPECT_EQ(data.calls, 3) << "failing twice, then read";
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_width, 16u);
    EXPECT_EQ(image->m_height, 16u);
    EXPECT_EQ(image->m_pixelFormat, kZELPixelFormatBGRA);
    EXPECT_EQ(capture.getHotSpot().x, 9.0f);
    EXPECT_EQ(capture.getHotSpot().y, 5.0f);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            unsigned char const* p = image->m_data + (row * 16 + column) * 4;
            ASSERT_EQ(p[0], 77) << row << "," << column;  // blue
            ASSERT_EQ(p[1], column) << row << "," << column; // green
            ASSERT_EQ(p[2], row) << row << "," << column;   // red
            ASSERT_EQ(p[3], 200) << row << "," << column; // alpha
        }
    ZELImage* next = capture.getCursorImage();
    EXPECT_NE(next, nullptr);
}

TEST(QDCursorCaptureTest, ElevenFailuresPrintAndGiveNullKeepingTheHotSpot)
{
    QDCursorCapture capture(nullptr);
    {
        ScriptedCursorData good(0);
        ASSERT_NE(capture.getCursorImage(), nullptr);
    }
    ScriptedCursorData data(100);
    testing::internal::CaptureStdout();
    ZELImage* image = capture.getCursorImage();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(data.calls, 11);
    EXPECT_EQ(printed, "tried to grab the cursor data 11 times and failed!\n");
    EXPECT_EQ(capture.getHotSpot().x, 9.0f);
}

TEST(QDCursorCaptureTest, RefusesAStrideShorterThanARow)
{
    ScriptedCursorData data(0);
    data.rowBytes = int16_t(0x8000 | 60); // 15 pixels of a 16-pixel row
    QDCursorCapture capture(nullptr);
    EXPECT_EQ(capture.getCursorImage(), nullptr);
    data.bounds = Rect{0, 0, 4, 15};
    ZELImage* image = capture.getCursorImage();
    ASSERT_NE(image, nullptr) << "a stride longer than the row is fine";
    EXPECT_EQ(image->m_width, 15u);
    EXPECT_EQ(image->m_height, 4u);
}

TEST(CarbonMouseLocationTest, KeepsZeroUntilTheFirstUpdate)
{
    MouseLocationCapture* mouse = MouseLocationCapture::create();
    EXPECT_EQ(mouse->retainCount(), 0);
    mouse->retain();
    EXPECT_EQ(mouse->getMouseX(), 0.0f);
    EXPECT_EQ(mouse->getMouseY(), 0.0f);
    int x = -1, y = -1;
    mouse->getMouseLocation(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    mouse->release();
}

TEST(MouseEventStubs, HoldNothing)
{
    MouseEvent event;
    EXPECT_EQ(event.m_type, 0);
    EXPECT_EQ(event.m_time, 0.0);
    int destroyed = 0;
    {
        MouseEventCapture capture;
        capture.startCapturing();
        capture.stopCapturing();
        EXPECT_TRUE(capture.events().empty());
        capture.setMouseLocationCapture(new ScriptedMouse(&destroyed));
        capture.setMouseLocationCapture(new ScriptedMouse(&destroyed));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
}

// On a display of this test's own: the pointer and the cursor are the display's.
class CursorCaptureOnDisplay : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_PRIVATE_DISPLAY(); }
};

TEST_F(CursorCaptureOnDisplay, MouseLocationMatchesThePointerMovedWithXTest)
{
    MouseLocationCapture* mouse = MouseLocationCapture::create();
    mouse->retain();
    struct {
        int x, y;
    } const places[] = {{100, 200}, {0, 0}, {1919, 1079}, {333, 7}};
    for (auto const& p : places) {
        zeltest::movePointer(p.x, p.y);
        mouse->updateLocation();
        EXPECT_EQ(mouse->getMouseX(), float(p.x));
        EXPECT_EQ(mouse->getMouseY(), float(p.y));
        int x = 0, y = 0;
        mouse->getMouseLocation(&x, &y);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }
    zeltest::movePointer(10, 10);
    EXPECT_EQ(mouse->getMouseX(), 333.0f) << "the getters never read the system";

    auto* properties = new CGSLiveCursorProperties;
    NSCursorCapture capture(properties);
    capture.setMouseLocationCapture(mouse);
    mouse->release();
    zeltest::movePointer(640, 480);
    CGPoint where = capture.getLocation();
    EXPECT_EQ(where.x, 640.0f);
    EXPECT_EQ(where.y, 480.0f);
}

const std::vector<const char*> kShape = {"1100", "1110", "0110", "0000"};
const std::vector<const char*> kMask = {"1110", "1111", "1111", "0111"};

TEST_F(CursorCaptureOnDisplay, LiveCapturesMatchTheServersCursor)
{
    zeltest::showRootCursor(kShape, kMask, 0x102030, 0xF0E0D0, 2, 3);
    zeltest::ReferenceCursor reference = zeltest::referenceCursor();
    ASSERT_EQ(reference.width, 4u);

    auto* properties = new CGSLiveCursorProperties;
    EXPECT_TRUE(properties->visible());
    EXPECT_FALSE(properties->drawnInFrameBuffer());
    NSCursorCapture appKit(properties);
    QDCursorCapture quickDraw(properties);
    ZELImage* first = appKit.getCursorImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_pixelFormat, kZELPixelFormatARGB) << "labelled 32, bytes kept in the bitmap's order";
    EXPECT_EQ(appKit.getHotSpot().x, 2.0f) << "the real hot spot";
    EXPECT_EQ(appKit.getHotSpot().y, 3.0f);
    ZELImage* qd = quickDraw.getCursorImage();
    ASSERT_NE(qd, nullptr);
    EXPECT_EQ(qd->m_pixelFormat, kZELPixelFormatBGRA);
    EXPECT_EQ(quickDraw.getHotSpot().x, 2.0f);
    EXPECT_EQ(quickDraw.getHotSpot().y, 3.0f);
    ASSERT_EQ(first->m_width, 4u);
    ASSERT_EQ(qd->m_width, 4u);
    for (size_t i = 0; i < 16; ++i) {
        uint32_t argb = reference.argb[i]; // opaque or transparent: straight = premultiplied
        unsigned char a = uint8_t(argb >> 24), r = uint8_t(argb >> 16), g = uint8_t(argb >> 8), b = uint8_t(argb);
        EXPECT_EQ(std::vector<unsigned char>(first->m_data + i * 4, first->m_data + i * 4 + 4),
                  (std::vector<unsigned char>{r, g, b, a}))
            << "AppKit pixel " << i;
        EXPECT_EQ(std::vector<unsigned char>(qd->m_data + i * 4, qd->m_data + i * 4 + 4),
                  (std::vector<unsigned char>{b, g, r, a}))
            << "QuickDraw pixel " << i;
    }
    EXPECT_NE(appKit.getCursorImage(), nullptr);

    // Painted into a frame, both land the same colours (each read in its own order).
    ZELImage frameA(8, 8, kZELPixelFormatBGRA, 4, nullptr), frameB(8, 8, kZELPixelFormatBGRA, 4, nullptr);
    tagZELRect rect = ZELRectCreate(2, 2, 4, 4);
    frameA.alphaBlit(appKit.getCursorImage(), &rect);
    frameB.alphaBlit(quickDraw.getCursorImage(), &rect);
    EXPECT_EQ(std::memcmp(frameA.m_data, frameB.m_data, frameA.byteCount()), 0);
    EXPECT_EQ(frameA.m_data[(3 * 8 + 3) * 4 + 2], 0x10) << "foreground red where the shape is set";
}

} // namespace
