#include "platform/coregraphics/CGGeometry.h"

#include <algorithm>
#include <limits>

namespace {

constexpr CGFloat kInfinity = std::numeric_limits<CGFloat>::infinity();

} // namespace

const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
const CGRect CGRectNull = {{kInfinity, kInfinity}, {0, 0}};

bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

bool CGSizeEqualToSize(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }

bool CGRectIsNull(CGRect rect) { return rect.origin.x == kInfinity || rect.origin.y == kInfinity; }

bool CGRectIsEmpty(CGRect rect)
{
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

CGRect CGRectStandardize(CGRect rect)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }

CGFloat CGRectGetMaxX(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width;
}

CGFloat CGRectGetMaxY(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height;
}

CGFloat CGRectGetMidX(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width / 2;
}

CGFloat CGRectGetMidY(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height / 2;
}

CGFloat CGRectGetWidth(CGRect rect) { return CGRectIsNull(rect) ? 0 : CGRectStandardize(rect).size.width; }
CGFloat CGRectGetHeight(CGRect rect) { return CGRectIsNull(rect) ? 0 : CGRectStandardize(rect).size.height; }

bool CGRectEqualToRect(CGRect a, CGRect b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

CGRect CGRectIntersection(CGRect a, CGRect b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectNull;
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat minX = std::max(a.origin.x, b.origin.x);
    CGFloat minY = std::max(a.origin.y, b.origin.y);
    CGFloat maxX = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat maxY = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (maxX < minX || maxY < minY)
        return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsNull(CGRectIntersection(a, b)); }

CGRect CGRectUnion(CGRect a, CGRect b)
{
    if (CGRectIsNull(a))
        return CGRectStandardize(b);
    if (CGRectIsNull(b))
        return CGRectStandardize(a);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat minX = std::min(a.origin.x, b.origin.x);
    CGFloat minY = std::min(a.origin.y, b.origin.y);
    CGFloat maxX = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat maxY = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    rect = CGRectStandardize(rect);
    CGRect r = CGRectMake(rect.origin.x + dx, rect.origin.y + dy, rect.size.width - 2 * dx,
                          rect.size.height - 2 * dy);
    if (r.size.width < 0 || r.size.height < 0)
        return CGRectNull;
    return r;
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    rect = CGRectStandardize(rect);
    rect.origin.x += dx;
    rect.origin.y += dy;
    return rect;
}

bool CGRectContainsPoint(CGRect rect, CGPoint point)
{
    if (CGRectIsNull(rect))
        return false;
    rect = CGRectStandardize(rect);
    return point.x >= rect.origin.x && point.x < rect.origin.x + rect.size.width && point.y >= rect.origin.y
        && point.y < rect.origin.y + rect.size.height;
}

bool CGRectContainsRect(CGRect outer, CGRect inner)
{
    if (CGRectIsNull(inner) || CGRectIsNull(outer))
        return false;
    return CGRectEqualToRect(CGRectUnion(outer, inner), outer);
}
