#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/coregraphics/CGGeometry.h"

namespace {

::testing::AssertionResult sameRect(CGRect actual, CGRect expected)
{
    if (CGRectIsNull(expected) ? CGRectIsNull(actual)
                               : (actual.origin.x == expected.origin.x && actual.origin.y == expected.origin.y
                                  && actual.size.width == expected.size.width
                                  && actual.size.height == expected.size.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ")";
}

TEST(CGRectTest, NullAndEmptyAreDistinct)
{
    EXPECT_TRUE(CGRectIsNull(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_FALSE(CGRectIsNull(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(5, 5, 0, 10)));
    EXPECT_FALSE(CGRectIsEmpty(CGRectMake(5, 5, -1, 1))) << "a negative size is standardized, not empty";
    EXPECT_TRUE(CGRectIsNull(CGRectMake(INFINITY, 0, 3, 3)));
    EXPECT_EQ(CGRectGetWidth(CGRectNull), 0.0f);
    EXPECT_EQ(CGRectGetMinX(CGRectNull), INFINITY);
    EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectNull));
    EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
}

TEST(CGRectTest, StandardizeAndEdges)
{
    CGRect r = CGRectMake(10, 20, -4, -6);
    EXPECT_TRUE(sameRect(CGRectStandardize(r), CGRectMake(6, 14, 4, 6)));
    EXPECT_EQ(CGRectGetMinX(r), 6.0f);
    EXPECT_EQ(CGRectGetMaxX(r), 10.0f);
    EXPECT_EQ(CGRectGetMidY(r), 17.0f);
    EXPECT_EQ(CGRectGetWidth(r), 4.0f);
    EXPECT_EQ(CGRectGetHeight(r), 6.0f);
    EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(6, 14, 4, 6)));
}

struct PairCase {
    const char* name;
    CGRect a, b;
    CGRect intersection;
    bool intersects;
    CGRect unionRect;
};

void PrintTo(PairCase const& c, std::ostream* os) { *os << c.name; }

const PairCase kPairs[] = {
    {"Overlapping", {{0, 0}, {10, 10}}, {{5, 5}, {10, 10}}, {{5, 5}, {5, 5}}, true, {{0, 0}, {15, 15}}},
    {"Inside", {{0, 0}, {10, 10}}, {{2, 3}, {4, 5}}, {{2, 3}, {4, 5}}, true, {{0, 0}, {10, 10}}},
    {"Disjoint", {{0, 0}, {10, 10}}, {{20, 0}, {5, 5}}, CGRectNull, false, {{0, 0}, {25, 10}}},
    {"TouchingEdge", {{0, 0}, {10, 5}}, {{0, 5}, {10, 5}}, {{0, 5}, {10, 0}}, true, {{0, 0}, {10, 10}}},
    {"TouchingCorner", {{0, 0}, {10, 10}}, {{10, 10}, {1, 1}}, {{10, 10}, {0, 0}}, true, {{0, 0}, {11, 11}}},
    {"NegativeSizes", {{10, 10}, {-10, -10}}, {{5, 5}, {10, 10}}, {{5, 5}, {5, 5}}, true, {{0, 0}, {15, 15}}},
    {"WithNull", {{0, 0}, {10, 10}}, CGRectNull, CGRectNull, false, {{0, 0}, {10, 10}}},
    {"ZeroSizeInside", {{0, 0}, {10, 10}}, {{3, 3}, {0, 0}}, {{3, 3}, {0, 0}}, true, {{0, 0}, {10, 10}}},
};

class CGRectPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(CGRectPairs, IntersectionAndUnionBothWays)
{
    PairCase const& c = GetParam();
    EXPECT_TRUE(sameRect(CGRectIntersection(c.a, c.b), c.intersection));
    EXPECT_TRUE(sameRect(CGRectIntersection(c.b, c.a), c.intersection));
    EXPECT_EQ(CGRectIntersectsRect(c.a, c.b), c.intersects);
    EXPECT_EQ(CGRectIntersectsRect(c.b, c.a), c.intersects);
    EXPECT_TRUE(sameRect(CGRectUnion(c.a, c.b), c.unionRect));
    EXPECT_TRUE(sameRect(CGRectUnion(c.b, c.a), c.unionRect));
}

INSTANTIATE_TEST_SUITE_P(Cases, CGRectPairs, ::testing::ValuesIn(kPairs),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(CGRectTest, InsetOffsetAndContainment)
{
    EXPECT_TRUE(sameRect(CGRectInset(CGRectMake(0, 0, 10, 10), -12, -12), CGRectMake(-12, -12, 34, 34)));
    EXPECT_TRUE(sameRect(CGRectInset(CGRectMake(0, 0, 10, 10), 5, 5), CGRectMake(5, 5, 0, 0)));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0))) << "a negative width gives null";
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectNull, -1, -1)));
    EXPECT_TRUE(sameRect(CGRectOffset(CGRectMake(1, 2, -3, 4), 10, 10), CGRectMake(8, 12, 3, 4)));
    EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 1, 1)));

    CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(0, 0)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5))) << "the maximum edge is outside";
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(0, 0, 10, 10)));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(2, 2, 3, 3)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(8, 8, 3, 3)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectNull));
}

} // namespace
