#include "ZELCapture/ZELRect.h"

#include <gtest/gtest.h>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/quickdraw/QDTypes.h"

// Found by argument-dependent lookup: tagZELRect lives in the global namespace.
static bool operator==(tagZELRect a, tagZELRect b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

static std::ostream& operator<<(std::ostream& out, tagZELRect r)
{
    return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

TEST(ZELRect, OriginFlip)
{
    struct Case {
        tagZELRect rect;
        unsigned int height;
        int32_t flippedY;
    } const cases[] = {
        {{10, 20, 100, 50}, 800, 730},
        {{0, 0, 1920, 1080}, 1080, 0},
        {{5, 790, 10, 20}, 800, -10}, // reaching past the top edge
        {{5, -7, 10, 20}, 800, 787},
    };
    for (Case const& c : cases) {
        tagZELRect r = c.rect;
        ZELRectConvertToBottomLeftOrigin(&r, c.height);
        EXPECT_EQ(r, (tagZELRect{c.rect.x, c.flippedY, c.rect.width, c.rect.height})) << c.rect;
        ZELRectConvertToTopLeftOrigin(&r, c.height);
        EXPECT_EQ(r, c.rect);
    }
}

TEST(ZELRect, QuickDrawConversionBothWays)
{
    struct Case {
        tagZELRect rect;
        Rect qd; // top, left, bottom, right
        tagZELRect back;
    } const cases[] = {
        {{10, 20, 100, 50}, {20, 10, 70, 110}, {10, 20, 100, 50}},
        {{-30, -40, 10, 5}, {-40, -30, -35, -20}, {-30, -40, 10, 5}},
        // Each field is cut to its low 16 bits; reading back sign-extends.
        {{70000, 32767, 10, 1}, {32767, 4464, -32768, 4474}, {4464, 32767, 10, -65535}},
        {{0, 0, 40000, 0}, {0, 0, 0, -25536}, {0, 0, -25536, 0}},
    };
    for (Case const& c : cases) {
        tagZELRect r = c.rect;
        Rect qd{};
        ZELRectConvertToQTRect(&r, &qd);
        EXPECT_EQ(qd.top, c.qd.top) << c.rect;
        EXPECT_EQ(qd.left, c.qd.left) << c.rect;
        EXPECT_EQ(qd.bottom, c.qd.bottom) << c.rect;
        EXPECT_EQ(qd.right, c.qd.right) << c.rect;
        tagZELRect back{};
        ZELRectCreateFromQTRect(&back, &qd);
        EXPECT_EQ(back, c.back);
    }
}

TEST(ZELRect, CoreGraphicsConversionIsSinglePrecision)
{
    struct Case {
        tagZELRect rect;
        CGRect cg;
    } const cases[] = {
        {ZELRectCreate(10, 20, 100, 50), CGRectMake(10, 20, 100, 50)},
        {ZELRectCreate(-1920, 0, 3840, 2160), CGRectMake(-1920, 0, 3840, 2160)},
        // 2^24 + 1 has no float: it rounds to the nearest even.
        {ZELRectCreate(16777217, 0, 1, 1), CGRectMake(16777216.0f, 0, 1, 1)},
    };
    for (Case const& c : cases) {
        tagZELRect r = c.rect;
        CGRect cg{};
        ZELRectConvertToCGRect(&r, &cg);
        EXPECT_EQ(cg.origin.x, c.cg.origin.x) << c.rect;
        EXPECT_EQ(cg.origin.y, c.cg.origin.y) << c.rect;
        EXPECT_EQ(cg.size.width, c.cg.size.width) << c.rect;
        EXPECT_EQ(cg.size.height, c.cg.size.height) << c.rect;
    }
}

} // namespace
