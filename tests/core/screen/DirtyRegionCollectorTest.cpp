#include <gtest/gtest.h>

#include "core/screen/DirtyRectCollector.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A provider the test feeds by hand: it keeps the receiver it is given.
class HandProvider : public DirtyRectProvider {
public:
    void setDirtyRectReceiver(DirtyRectReceiver receiver, void* userInfo) override
    {
        m_receiver = receiver;
        m_userInfo = userInfo;
    }
    void refresh(std::vector<CGRect> const& rects) { m_receiver(unsigned(rects.size()), rects.data(), m_userInfo); }
    DirtyRectReceiver m_receiver = nullptr;
    void* m_userInfo = nullptr;
};

bool same(CGRect a, CGRect b)
{
    return CGRectEqualToRect(a, b);
}

std::string text(CGRect r)
{
    return "(" + std::to_string(int(r.origin.x)) + ", " + std::to_string(int(r.origin.y)) + ", " +
           std::to_string(int(r.size.width)) + ", " + std::to_string(int(r.size.height)) + ")";
}

TEST(DirtyRegionCollectorRoundRect, SnapsToTheGrid)
{
    struct Case {
        CGRect in, out;
    } cases[] = {
        {CGRectMake(17, 3, 10, 4), CGRectMake(16, 0, 16, 8)},
        {CGRectMake(88, 88, 25, 25), CGRectMake(80, 88, 32, 32)},
        {CGRectMake(0, 0, 16, 8), CGRectMake(0, 0, 32, 16)},
        {CGRectMake(-20, -3, 4, 2), CGRectMake(-16, 0, 32, 8)},
    };
    for (auto const& c : cases)
        EXPECT_TRUE(same(DirtyRegionCollector::roundRect(c.in, 16, 8), c.out))
            << text(c.in) << " gave " << text(DirtyRegionCollector::roundRect(c.in, 16, 8));
}

struct Collected {
    const char* name;
    tagZELRect area;
    std::vector<CGRect> refreshes;
    std::vector<CGRect> expected;
};

class DirtyRegionCollecting : public ::testing::TestWithParam<Collected> {};

TEST_P(DirtyRegionCollecting, WidensSnapsClipsAndMerges)
{
    Collected const& c = GetParam();
    tagZELRect area = c.area;
    auto* provider = new HandProvider;
    auto* collector = new DirtyRegionCollector(&area, provider, 16, 8);
    collector->retain();
    ASSERT_EQ(provider->m_userInfo, collector) << "registered at the end of construction";
    for (auto const& r : c.refreshes)
        provider->refresh({r});
    auto rects = collector->getDirtyRects();
    ASSERT_EQ(rects->size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_TRUE(same((*rects)[i], c.expected[i])) << i << ": " << text((*rects)[i]);
    for (auto const& r : *rects) // the mend: whatever changed inside the area is grabbed
        for (auto const& refresh : c.refreshes) {
            CGRect inside = CGRectIntersection(refresh, CGRectMake(area.x, area.y, area.width, area.height));
            if (CGRectIsNull(inside) || !CGRectIntersectsRect(r, inside))
                continue;
            bool covered = false;
            for (auto const& other : *rects)
                covered = covered || CGRectContainsRect(other, inside);
            EXPECT_TRUE(covered) << text(refresh) << " is not wholly collected";
        }
    collector->release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirtyRegionCollecting,
    ::testing::Values(
        Collected{"one pixel", {0, 0, 800, 600}, {CGRectMake(100, 100, 1, 1)}, {CGRectMake(80, 88, 32, 32)}},
        Collected{"outside the area", {0, 0, 800, 600}, {CGRectMake(900, 700, 10, 10)}, {}},
        Collected{"clipped to the area", {0, 0, 800, 600}, {CGRectMake(790, 595, 10, 5)}, {CGRectMake(768, 576, 32, 24)}},
        Collected{"overlapping ones merge", {0, 0, 800, 600},
                  {CGRectMake(100, 100, 1, 1), CGRectMake(110, 110, 1, 1)}, {CGRectMake(80, 88, 48, 40)}},
        Collected{"distant ones stay apart", {0, 0, 800, 600},
                  {CGRectMake(100, 100, 1, 1), CGRectMake(400, 400, 1, 1)},
                  {CGRectMake(80, 88, 32, 32), CGRectMake(384, 384, 32, 32)}},
        Collected{"a chain merged over passes", {0, 0, 800, 600},
                  {CGRectMake(100, 100, 1, 1), CGRectMake(300, 100, 1, 1), CGRectMake(130, 100, 180, 1)},
                  {CGRectMake(80, 88, 240, 32)}},
        // The plain snap would stop at x 48 and leave columns 48 and 49 out.
        Collected{"right edge kept", {0, 0, 800, 600}, {CGRectMake(27, 40, 23, 1)}, {CGRectMake(0, 24, 64, 32)}},
        // Toward zero the plain snap would start at -48 and leave -51 to -49 out.
        Collected{"negative left edge kept", {-200, 0, 800, 600}, {CGRectMake(-51, 40, 5, 1)},
                  {CGRectMake(-64, 24, 64, 32)}}),
    [](auto const& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(DirtyRegionCollector, TakeEmptiesAndABadRectangleMarksEverything)
{
    tagZELRect area{0, 0, 800, 600};
    auto* provider = new HandProvider;
    auto* collector = new DirtyRegionCollector(&area, provider, 16, 8);
    collector->retain();
    EXPECT_TRUE(collector->getDirtyRects()->empty());
    provider->refresh({CGRectMake(100, 100, 1, 1)});
    auto taken = collector->takeDirtyRects();
    EXPECT_EQ(taken->size(), 1u);
    EXPECT_TRUE(collector->getDirtyRects()->empty()) << "take left rectangles behind";
    EXPECT_EQ(taken->size(), 1u) << "the taken list is the caller's own";

    testing::internal::CaptureStdout();
    float nan = std::numeric_limits<float>::quiet_NaN();
    provider->refresh({CGRectMake(100, 100, 1, 1), CGRectMake(nan, 0, 10, 10)});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DirtyRegionCollector::screenRefreshRects out_of_range"), std::string::npos) << out;
    EXPECT_NE(out.find("Marking whole capture area as dirty"), std::string::npos) << out;
    auto all = collector->getDirtyRects();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_TRUE(same((*all)[0], CGRectMake(0, 0, 800, 600)));

    area.x = 100; // the collector follows the capture's area
    collector->clearDirtyRects();
    provider->refresh({CGRectMake(10, 10, 1, 1)});
    EXPECT_TRUE(collector->getDirtyRects()->empty()) << "a rectangle left of the moved area was kept";
    collector->release();
}

} // namespace
