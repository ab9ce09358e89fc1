#include <gtest/gtest.h>

#include "core/position/FollowCursorPosition.h"
#include "core/cursor/MouseLocationCapture.h"

namespace {

using namespace ZELCapture;

// A mouse that is where the test puts it.
class PlacedMouse : public MouseLocationCapture {
public:
    void updateLocation() override {}
    float getMouseX() override { return float(m_x); }
    float getMouseY() override { return float(m_y); }
    void getMouseLocation(int* x, int* y) override
    {
        *x = m_x;
        *y = m_y;
    }
    void getMouseLocation(float* x, float* y) override
    {
        *x = float(m_x);
        *y = float(m_y);
    }
    int m_x = 0, m_y = 0;
};

struct FollowCase {
    const char* name;
    int boundsWidth, boundsHeight, areaWidth, areaHeight;
    int mouseX, mouseY;
    int expectedX, expectedY;
};

TEST(FollowCursorPosition, KeepsTheAreaCentredOnTheMouseAndInsideTheBounds)
{
    FollowCase const cases[] = {
        {"near the top-left corner", 1440, 900, 640, 480, 10, 10, 0, 0},
        {"near the bottom-right corner", 1440, 900, 640, 480, 1400, 880, 800, 420},
        {"in the middle", 1440, 900, 640, 480, 700, 450, 380, 210},
        {"odd area sizes truncate the half", 1440, 900, 641, 481, 700, 450, 380, 210},
        {"mouse off the bounds to the left and above", 1440, 900, 640, 480, -300, -50, 0, 0},
        {"mouse off the bounds to the right and below", 1440, 900, 640, 480, 5000, 5000, 800, 420},
        {"area wider than the bounds", 1440, 900, 2000, 480, 1400, 450, 0, 210},
        {"area taller than the bounds", 1440, 900, 640, 1000, 700, 880, 380, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mouse = new PlacedMouse;
        mouse->m_x = c.mouseX;
        mouse->m_y = c.mouseY;
        // The bounds' own origin takes no part.
        auto* position = new FollowCursorPosition(tagZELRect{300, 200, c.boundsWidth, c.boundsHeight}, c.areaWidth,
                                                  c.areaHeight);
        position->retain();
        position->setMouseLocationCapture(mouse);
        int x = -1, y = -1;
        position->getPosition(&x, &y);
        EXPECT_EQ(x, c.expectedX);
        EXPECT_EQ(y, c.expectedY);
        double dx = -1, dy = -1;
        position->getPosition(&dx, &dy);
        EXPECT_EQ(dx, double(c.expectedX));
        EXPECT_EQ(dy, double(c.expectedY));
        position->release();
    }
}

TEST(FollowCursorPosition, FollowsTheMouseAsItMovesAndIgnoresAPositionCallback)
{
    auto* mouse = new PlacedMouse;
    auto* position = new FollowCursorPosition(tagZELRect{0, 0, 1920, 1080}, 100, 100);
    position->retain();
    position->setMouseLocationCapture(mouse);
    position->setPositionCallback([](double* x, double* y, void*) { *x = *y = 12345; }, nullptr);
    int const path[][2] = {{500, 500}, {510, 490}, {1900, 20}};
    for (auto const& p : path) {
        mouse->m_x = p[0];
        mouse->m_y = p[1];
        int x = 0, y = 0;
        position->getPosition(&x, &y);
        EXPECT_EQ(x, std::min(p[0] - 50, 1820));
        EXPECT_EQ(y, std::max(p[1] - 50, 0));
    }
    position->release();
}

TEST(FollowCursorPositionDeathTest, NeedsAMouseLocationCapture)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* position = new FollowCursorPosition(tagZELRect{0, 0, 1920, 1080}, 100, 100);
    position->retain();
    int x, y;
    EXPECT_DEATH(position->getPosition(&x, &y), "m_pMouseLocationCapture");
    position->release();
}

} // namespace
