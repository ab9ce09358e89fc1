#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "KARVTestKit.h"

using namespace karvtest;
using ZELCapture::DirtyRectUtil;

namespace {

DirtyRectUtil::DirtyRects listOf(std::vector<CGRect> rects)
{
    return boost::make_shared<std::vector<CGRect>>(std::move(rects));
}

// Source pixel (x, y) is x + 1000 y; the destination starts all 0xEE.
struct Pair {
    Pair(unsigned width, unsigned height)
        : source(width, height, kBGRA, 4, nullptr), destination(width, height, kBGRA, 4, nullptr)
    {
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const uint32_t v = x + 1000 * y;
                std::memcpy(source.m_data + (size_t(y) * width + x) * 4, &v, 4);
            }
        std::memset(destination.m_data, 0xEE, destination.byteCount());
    }
    uint32_t at(unsigned x, unsigned y) const
    {
        uint32_t v;
        std::memcpy(&v, destination.m_data + (size_t(y) * destination.m_width + x) * 4, 4);
        return v;
    }
    ZELImage source;
    ZELImage destination;
};

TEST(ConsolidateFrame, CopiesExactlyThePixelsOfTheRectangles)
{
    struct Case {
        const char* what;
        std::vector<CGRect> rects;
        std::function<bool(unsigned, unsigned)> copied;
    };
    const Case cases[] = {
        {"the full frame", {CGRectMake(0, 0, 20, 10)}, [](unsigned, unsigned) { return true; }},
        {"two rectangles",
         {CGRectMake(2, 1, 3, 2), CGRectMake(10, 5, 10, 5)},
         [](unsigned x, unsigned y) { return (x >= 2 && x < 5 && y >= 1 && y < 3) || (x >= 10 && y >= 5); }},
        {"reaching outside the frame: clipped",
         {CGRectMake(-3, 8, 6, 10), CGRectMake(18, -2, 9, 3)},
         [](unsigned x, unsigned y) { return (x < 3 && y >= 8) || (x >= 18 && y < 1); }},
        {"fractional: whole pixels as the coder reads them (fields truncated)",
         {CGRectMake(1.5f, 1.5f, 2.0f, 2.0f)},
         [](unsigned x, unsigned y) { return x >= 1 && x < 3 && y >= 1 && y < 3; }},
        {"empty list", {}, [](unsigned, unsigned) { return false; }},
    };
    for (Case const& c : cases) {
        Pair images(20, 10);
        DirtyRectUtil::consolidateFrame(&images.source, listOf(c.rects), &images.destination);
        for (unsigned y = 0; y < 10; ++y)
            for (unsigned x = 0; x < 20; ++x)
                ASSERT_EQ(c.copied(x, y) ? x + 1000 * y : 0xEEEEEEEEu, images.at(x, y))
                    << c.what << " at " << x << "," << y;
    }
}

// Above 64 MiB a float byte offset is no longer exact: the pixel in the
// last row and column must still land in its own place.
TEST(ConsolidateFrame, OffsetsStayExactInFramesAbove64MiB)
{
    Pair images(4096, 4097);
    DirtyRectUtil::consolidateFrame(&images.source, listOf({CGRectMake(4095, 4096, 1, 1), CGRectMake(4093, 4095, 1, 1)}),
                                    &images.destination);
    EXPECT_EQ(4095u + 1000u * 4096u, images.at(4095, 4096));
    EXPECT_EQ(4093u + 1000u * 4095u, images.at(4093, 4095));
    EXPECT_EQ(0xEEEEEEEEu, images.at(4094, 4096));
    EXPECT_EQ(0xEEEEEEEEu, images.at(4094, 4095));
}

TEST(ConsolidateFrame, InsideImageClipsOnlyWhenNeeded)
{
    auto inside = listOf({CGRectMake(0, 0, 4, 4), CGRectMake(2.5f, 1, 1, 1)});
    EXPECT_EQ(inside.get(), DirtyRectUtil::insideImage(inside, 8, 8).get()) << "kept as it is";
    auto outside = DirtyRectUtil::insideImage(listOf({CGRectMake(6, 6, 4, 4), CGRectMake(9, 0, 1, 1),
                                                      CGRectMake(1, 1, 0, 3)}),
                                              8, 8);
    ASSERT_EQ(1u, outside->size());
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(6, 6, 2, 2), outside->front()));
}

TEST(ConsolidateFrameDeathTest, ANullListIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Pair images(4, 4);
    EXPECT_DEATH(DirtyRectUtil::consolidateFrame(&images.source, DirtyRectUtil::DirtyRects(), &images.destination),
                 "px != 0");
}

} // namespace
