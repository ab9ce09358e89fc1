#include <gtest/gtest.h>

#include "platform/carbon/HIShape.h"

namespace {

// Owns one shape for a scope.
struct Shape {
    explicit Shape(HIShapeRef s) : ref(s) {}
    ~Shape()
    {
        if (ref)
            CFRelease(ref);
    }
    Shape(Shape const&) = delete;
    Shape& operator=(Shape const&) = delete;
    HIShapeRef ref;
};

Shape rect(float x, float y, float w, float h)
{
    CGRect r = CGRectMake(x, y, w, h);
    return Shape(HIShapeCreateWithRect(&r));
}

// a holds exactly the pixels b holds.
bool same(HIShapeRef a, HIShapeRef b)
{
    Shape ab(HIShapeCreateDifference(a, b)), ba(HIShapeCreateDifference(b, a));
    return HIShapeIsEmpty(ab.ref) && HIShapeIsEmpty(ba.ref);
}

TEST(HIShape, RectanglesCombineByUnionAndDifference)
{
    Shape whole = rect(0, 0, 100, 80);
    Shape left = rect(0, 0, 50, 80);
    Shape right = rect(50, 0, 50, 80);
    EXPECT_FALSE(HIShapeIsEmpty(whole.ref));

    Shape both(HIShapeCreateUnion(left.ref, right.ref));
    EXPECT_TRUE(same(both.ref, whole.ref));
    Shape rest(HIShapeCreateDifference(whole.ref, left.ref));
    EXPECT_FALSE(HIShapeIsEmpty(rest.ref)) << "half is left";
    EXPECT_TRUE(same(rest.ref, right.ref));
    Shape none(HIShapeCreateDifference(left.ref, whole.ref));
    EXPECT_TRUE(HIShapeIsEmpty(none.ref)) << "covered entirely";

    Shape copy(HIShapeCreateCopy(rest.ref));
    EXPECT_TRUE(same(copy.ref, right.ref));
}

TEST(HIShape, EdgesRoundOutwardsAndEmptyRectanglesHoldNothing)
{
    Shape fractional = rect(0.5f, 0.5f, 1.0f, 1.0f);
    Shape twoByTwo = rect(0, 0, 2, 2);
    EXPECT_TRUE(same(fractional.ref, twoByTwo.ref));
    for (CGRect r : {CGRectMake(5, 5, 0, 10), CGRectMake(5, 5, 10, 0), CGRectMake(5, 5, -3, 4), CGRectNull}) {
        Shape empty(HIShapeCreateWithRect(&r));
        EXPECT_TRUE(HIShapeIsEmpty(empty.ref));
    }
    Shape fromNull(HIShapeCreateWithRect(nullptr));
    EXPECT_TRUE(HIShapeIsEmpty(fromNull.ref));
    EXPECT_TRUE(HIShapeIsEmpty(nullptr));
    EXPECT_EQ(HIShapeCreateUnion(twoByTwo.ref, nullptr), nullptr);
    EXPECT_EQ(HIShapeCreateDifference(nullptr, twoByTwo.ref), nullptr);
    EXPECT_EQ(HIShapeCreateCopy(nullptr), nullptr);
}

} // namespace
