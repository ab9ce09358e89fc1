#include <gtest/gtest.h>

#include <cstring>

#include "core/position/CapturePosition.h"
#include "core/images/CursorBuffer.h"
#include "core/cursor/MouseLocationCapture.h"
#include "platform/coregraphics/CGCursor.h"

using namespace ZELCapture;

namespace {

CursorBuffer* filledCursor(unsigned width, unsigned height)
{
    auto* cursor = new CursorBuffer(width, height, kZELPixelFormatBGRA, 4);
    for (size_t i = 0; i < cursor->byteCount(); ++i)
        cursor->m_data[i] = static_cast<unsigned char>(i * 7 + 1);
    cursor->m_position = CGPointMake(100, 200);
    cursor->m_hotSpot = CGPointMake(3, 4);
    cursor->m_changed = true;
    cursor->m_cursorId = 42;
    cursor->m_visible = false;
    cursor->m_needsDrawing = false;
    return cursor;
}

TEST(CursorBufferTest, CopyToReformatsTheTargetAndKeepsItsNeedsDrawing)
{
    CursorBuffer* source = filledCursor(3, 2);
    struct {
        const char* name;
        CursorBuffer* target;
        bool needsDrawing;
    } const cases[] = {
        {"empty", new CursorBuffer(), true},
        {"larger", new CursorBuffer(16, 16, kZELPixelFormatARGB, 4), false},
        {"smaller", new CursorBuffer(1, 1, kZELPixelFormatRGBA, 4), true},
    };
    for (auto const& c : cases) {
        c.target->m_needsDrawing = c.needsDrawing;
        c.target->getCGContextRef();
        source->copyTo(c.target);
        EXPECT_TRUE(c.target->m_created) << c.name;
        EXPECT_TRUE(c.target->m_ownsData) << c.name;
        EXPECT_EQ(c.target->m_width, 3u) << c.name;
        EXPECT_EQ(c.target->m_height, 2u) << c.name;
        EXPECT_EQ(c.target->m_pixelFormat, kZELPixelFormatBGRA) << c.name;
        ASSERT_NE(c.target->m_data, source->m_data) << c.name;
        EXPECT_EQ(std::memcmp(c.target->m_data, source->m_data, 24), 0) << c.name;
        EXPECT_EQ(c.target->m_cgContext, nullptr) << c.name << ": no views after the copy";
        EXPECT_EQ(c.target->m_position.x, 100.0f) << c.name;
        EXPECT_EQ(c.target->m_hotSpot.y, 4.0f) << c.name;
        EXPECT_TRUE(c.target->m_changed) << c.name;
        EXPECT_EQ(c.target->m_cursorId, 42u) << c.name;
        EXPECT_FALSE(c.target->m_visible) << c.name;
        EXPECT_EQ(c.target->m_needsDrawing, c.needsDrawing) << c.name;
        delete c.target;
    }
    delete source;
}

TEST(CursorBufferTest, CloneCopiesEveryField)
{
    CursorBuffer* source = filledCursor(2, 2);
    CursorBuffer* copy = source->clone();
    EXPECT_EQ(copy->retainCount(), 0);
    EXPECT_NE(copy->m_data, source->m_data);
    EXPECT_EQ(std::memcmp(copy->m_data, source->m_data, 16), 0);
    EXPECT_FALSE(copy->m_needsDrawing);
    EXPECT_EQ(copy->m_cursorId, 42u);
    EXPECT_EQ(copy->m_position.y, 200.0f);
    delete copy;
    delete source;
}

TEST(CursorBufferTest, ResetReadsVisibilityAndKeepsTheImage)
{
    platform::coregraphics::ScriptedCursorState state(false);
    platform::coregraphics::ScopedCursorStateSource scope(&state);
    CursorBuffer* cursor = filledCursor(2, 1);
    unsigned char* pixels = cursor->m_data;
    cursor->m_visible = true;
    cursor->reset();
    EXPECT_FALSE(cursor->m_changed);
    EXPECT_TRUE(cursor->m_needsDrawing);
    EXPECT_EQ(cursor->m_position.x, 0.0f);
    EXPECT_EQ(cursor->m_hotSpot.x, 0.0f);
    EXPECT_EQ(cursor->m_cursorId, 0u);
    EXPECT_FALSE(cursor->m_visible);
    EXPECT_EQ(cursor->m_data, pixels);
    state.setVisible(true);
    cursor->reset();
    EXPECT_TRUE(cursor->m_visible);
    delete cursor;
}

void movingOrigin(double* x, double* y, void* context)
{
    double const* where = static_cast<double const*>(context);
    *x = where[0];
    *y = where[1];
}

TEST(CursorBufferTest, PositionBecomesRelativeToTheOriginAndFlipsWithinTheArea)
{
    CursorBuffer cursor;
    cursor.m_position = CGPointMake(100.5f, 200);
    cursor.m_hotSpot = CGPointMake(1, 2);
    CapturePosition fixed(40, 50);
    cursor.makeRelativeToOrigin(&fixed);
    EXPECT_EQ(cursor.m_position.x, 60.5f);
    EXPECT_EQ(cursor.m_position.y, 150.0f);
    double where[2] = {-10.25, 0};
    CapturePosition called;
    called.setPositionCallback(movingOrigin, where);
    cursor.makeRelativeToOrigin(&called);
    EXPECT_EQ(cursor.m_position.x, 70.75f);
    cursor.switchYOrientation(480);
    EXPECT_EQ(cursor.m_position.y, 330.0f);
    EXPECT_EQ(cursor.m_hotSpot.y, 2.0f) << "the hot spot is not flipped";
}

class CountingLocation : public MouseLocationCapture {
public:
    explicit CountingLocation(int* destroyed) : m_destroyed(destroyed) {}
    ~CountingLocation() override { ++*m_destroyed; }
    void updateLocation() override {}
    float getMouseX() override { return 0; }
    float getMouseY() override { return 0; }
    void getMouseLocation(int* x, int* y) override { *x = *y = 0; }
    void getMouseLocation(float* x, float* y) override { *x = *y = 0; }

private:
    int* m_destroyed;
};

TEST(CapturePositionTest, FixedOrCalledBackOrigin)
{
    CapturePosition zero;
    double dx = 1, dy = 1;
    zero.getPosition(&dx, &dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);

    CapturePosition origin(12.9, -3.9);
    int ix = 0, iy = 0;
    origin.getPosition(&ix, &iy);
    EXPECT_EQ(ix, 12);
    EXPECT_EQ(iy, -3) << "truncated toward zero";

    double where[2] = {-7.8, 5.5};
    origin.setPositionCallback(movingOrigin, where);
    origin.getPosition(&dx, &dy);
    EXPECT_EQ(dx, -7.8);
    EXPECT_EQ(dy, 5.5);
    origin.getPosition(&ix, &iy);
    EXPECT_EQ(ix, -7);
    EXPECT_EQ(iy, 5);
    where[0] = 300;
    origin.getPosition(&ix, &iy);
    EXPECT_EQ(ix, 300) << "asked again at every call";

    origin.setPositionCallback(nullptr, nullptr);
    origin.getPosition(&dx, &dy);
    EXPECT_EQ(dx, 12.9) << "a null callback returns to the fixed origin";
}

TEST(CapturePositionTest, MouseLocationCaptureIsRetainedAndReplacedOnce)
{
    int destroyed = 0;
    auto* first = new CountingLocation(&destroyed);
    auto* second = new CountingLocation(&destroyed);
    {
        CapturePosition origin(0, 0);
        EXPECT_EQ(origin.mouseLocationCapture(), nullptr);
        origin.setMouseLocationCapture(first);
        EXPECT_EQ(first->retainCount(), 1);
        origin.setMouseLocationCapture(second);
        EXPECT_EQ(destroyed, 1) << "the replaced capture is released";
        EXPECT_EQ(second->retainCount(), 1);
        EXPECT_EQ(origin.mouseLocationCapture(), second);
    }
    EXPECT_EQ(destroyed, 2) << "the destructor releases the one it holds";
}

} // namespace
