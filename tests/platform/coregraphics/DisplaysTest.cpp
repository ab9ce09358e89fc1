#include <gtest/gtest.h>

#include "platform/coregraphics/CGDisplay.h"
#include "support/PrivateDisplay.h"

#include <unistd.h>

#include <vector>

namespace {

std::vector<CGDirectDisplayID> displaysWith(CGRect rect)
{
    uint32_t count = 0;
    EXPECT_EQ(CGGetDisplaysWithRect(rect, 0, nullptr, &count), kCGErrorSuccess);
    std::vector<CGDirectDisplayID> ids(count + 1, kCGNullDirectDisplay);
    uint32_t stored = 0;
    EXPECT_EQ(CGGetDisplaysWithRect(rect, uint32_t(ids.size()), ids.data(), &stored), kCGErrorSuccess);
    EXPECT_EQ(stored, count);
    ids.resize(stored);
    return ids;
}

bool sameRect(CGRect a, CGRect b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

class Displays : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_PRIVATE_DISPLAY(); }
};

TEST_F(Displays, OneScreenIsTheMainDisplay)
{
    CGDirectDisplayID main = CGMainDisplayID();
    EXPECT_NE(main, kCGNullDirectDisplay);
    EXPECT_TRUE(sameRect(CGDisplayBounds(main), CGRectMake(0, 0, 1920, 1080)));
    EXPECT_FALSE(CGDisplayIsCaptured(main));
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(main), 1u);
    EXPECT_TRUE(sameRect(CGDisplayBounds(main + 12345), CGRectMake(0, 0, 0, 0))) << "unknown display";
}

TEST_F(Displays, RectanglesFindTheMonitorsTheyMeet)
{
    zeltest::setMonitors({{0, 0, 1000, 1080}, {1000, 0, 920, 700}});
    CGDirectDisplayID main = CGMainDisplayID();
    auto all = displaysWith(CGRectMake(-10, -10, 4000, 4000));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], main) << "the main display comes first";
    CGDirectDisplayID right = all[1];
    EXPECT_TRUE(sameRect(CGDisplayBounds(main), CGRectMake(0, 0, 1000, 1080)));
    EXPECT_TRUE(sameRect(CGDisplayBounds(right), CGRectMake(1000, 0, 920, 700)));
    EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(right), 2u);

    struct Case {
        const char* name;
        CGRect rect;
        std::vector<CGDirectDisplayID> expected;
    } cases[] = {
        {"inside the left", CGRectMake(10, 10, 100, 100), {main}},
        {"inside the right", CGRectMake(1500, 100, 10, 10), {right}},
        {"across both", CGRectMake(900, 600, 200, 50), {main, right}},
        {"only touching the right's edge", CGRectMake(900, 10, 100, 10), {main}},
        {"below the right, shown by neither", CGRectMake(1500, 800, 100, 100), {}},
        {"off the screen", CGRectMake(-500, -500, 100, 100), {}},
        {"negative size meeting the left", CGRectMake(110, 110, -100, -100), {main}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displaysWith(c.rect), c.expected);
    }
    CGDirectDisplayID one = kCGNullDirectDisplay;
    uint32_t stored = 0;
    CGGetDisplaysWithRect(CGRectMake(900, 600, 200, 50), 1, &one, &stored);
    EXPECT_EQ(stored, 1u) << "at most maxDisplays are stored";
    EXPECT_EQ(one, main);
}

TEST_F(Displays, TheMonitorAtTheOriginIsMainEvenWhenAnotherIsPrimary)
{
    zeltest::setMonitors({{1000, 0, 920, 1080}, {0, 0, 1000, 1080}});
    EXPECT_TRUE(sameRect(CGDisplayBounds(CGMainDisplayID()), CGRectMake(0, 0, 1000, 1080)));
}

// Bounds are asked on every grab and answered from the display list, which
// follows a change of the monitors without a query of the caller's.
TEST_F(Displays, BoundsFollowAMonitorChangeWithinAFewSeconds)
{
    zeltest::setMonitors({{0, 0, 1920, 1080}});
    CGDirectDisplayID before = CGMainDisplayID();
    ASSERT_TRUE(sameRect(CGDisplayBounds(before), CGRectMake(0, 0, 1920, 1080)));
    zeltest::setMonitors({{0, 0, 1000, 1080}, {1000, 0, 920, 700}});
    bool followed = false;
    for (int i = 0; i < 300 && !followed; ++i) {
        followed = sameRect(CGDisplayBounds(before), CGRectMake(0, 0, 1000, 1080));
        if (!followed)
            usleep(10000);
    }
    EXPECT_TRUE(followed) << "the first monitor shrank";
}

} // namespace
