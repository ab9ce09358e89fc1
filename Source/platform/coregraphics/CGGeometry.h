// CoreGraphics geometry. CGFloat is a 32-bit float: side files store it as such.
//
// Rectangles follow the system's rules: the null rectangle (CGRectNull, an
// infinite origin) is "no rectangle at all" and is what an intersection of
// disjoint rectangles gives; an empty rectangle is the null one or one with a
// zero width or height. Negative sizes are standardized (origin moved, size
// made positive) by every operation that computes a new rectangle.
#pragma once

typedef float CGFloat;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};

struct CGSize {
    CGFloat width;
    CGFloat height;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat width, CGFloat height) { return CGSize{width, height}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
    return CGRect{CGPoint{x, y}, CGSize{width, height}};
}

extern const CGPoint CGPointZero;
extern const CGSize CGSizeZero;
extern const CGRect CGRectZero; // (0, 0, 0, 0): empty, but not null
extern const CGRect CGRectNull; // (+inf, +inf, 0, 0)

bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);

// True when either coordinate of the origin is +infinity.
bool CGRectIsNull(CGRect rect);
// Null, or a zero width or height.
bool CGRectIsEmpty(CGRect rect);
// The same rectangle with a non-negative width and height; null stays null.
CGRect CGRectStandardize(CGRect rect);

// Edges and sizes of the standardized rectangle; the null rectangle answers
// +infinity for its edges and 0 for its size.
CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMidX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMidY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);

// Same standardized origin and size; two null rectangles are equal.
bool CGRectEqualToRect(CGRect a, CGRect b);
// The common part; null when either is null or they do not meet. Rectangles
// that only touch give a rectangle of zero width or height, not null.
CGRect CGRectIntersection(CGRect a, CGRect b);
// True when the intersection is not null (so touching rectangles intersect).
bool CGRectIntersectsRect(CGRect a, CGRect b);
// The smallest rectangle holding both; a null argument gives the other one.
CGRect CGRectUnion(CGRect a, CGRect b);
// Shrinks each side by dx / dy (negative values grow it); null when a size
// would become negative, and null stays null.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
// Moves the rectangle; null stays null.
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// Half-open: a point on the minimum edges is inside, one on the maximum edges is not.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// True when `inner` lies wholly inside `outer` (edges may coincide); false for a null one.
bool CGRectContainsRect(CGRect outer, CGRect inner);
