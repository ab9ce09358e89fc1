#include "platform/carbon/HIShape.h"

#include <pixman.h>

#include <cmath>
#include <limits>

#include "platform/corefoundation/CFObject.h"

namespace {

constexpr CFTypeID kShapeType = 400;

struct Shape : platform::corefoundation::Object {
    Shape() : Object(kShapeType) { pixman_region32_init(&region); }
    ~Shape() override { pixman_region32_fini(&region); }
    Shape(Shape const&) = delete;
    Shape& operator=(Shape const&) = delete;
    pixman_region32_t region;
};

Shape* shapeOf(HIShapeRef ref)
{
    return platform::corefoundation::as<Shape>(ref, kShapeType);
}

HIShapeRef refOf(Shape* shape)
{
    return reinterpret_cast<HIShapeRef>(static_cast<platform::corefoundation::Object*>(shape));
}

// A coordinate rounded outwards and held to what a pixman box can carry.
int32_t edge(double value, bool low)
{
    double rounded = low ? std::floor(value) : std::ceil(value);
    constexpr double lo = std::numeric_limits<int32_t>::min() / 2;
    constexpr double hi = std::numeric_limits<int32_t>::max() / 2;
    if (!(rounded >= lo))
        return int32_t(lo);
    if (rounded > hi)
        return int32_t(hi);
    return int32_t(rounded);
}

template <class Combine>
HIShapeRef combine(HIShapeRef a, HIShapeRef b, Combine op)
{
    Shape* first = shapeOf(a);
    Shape* second = shapeOf(b);
    if (!first || !second)
        return nullptr;
    auto* result = new Shape();
    if (!op(&result->region, &first->region, &second->region)) {
        delete result;
        return nullptr;
    }
    return refOf(result);
}

} // namespace

HIShapeRef HIShapeCreateWithRect(const CGRect* rect)
{
    auto* shape = new Shape();
    if (rect && std::isfinite(rect->origin.x) && std::isfinite(rect->origin.y) && rect->size.width > 0
        && rect->size.height > 0) {
        double x0 = rect->origin.x, y0 = rect->origin.y;
        double x1 = x0 + double(rect->size.width), y1 = y0 + double(rect->size.height);
        int32_t left = edge(x0, true), top = edge(y0, true), right = edge(x1, false), bottom = edge(y1, false);
        if (right > left && bottom > top)
            pixman_region32_init_rect(&shape->region, left, top, unsigned(right - left), unsigned(bottom - top));
    }
    return refOf(shape);
}

HIShapeRef HIShapeCreateUnion(HIShapeRef shape1, HIShapeRef shape2)
{
    return combine(shape1, shape2, pixman_region32_union);
}

HIShapeRef HIShapeCreateDifference(HIShapeRef shape1, HIShapeRef shape2)
{
    return combine(shape1, shape2, pixman_region32_subtract);
}

HIShapeRef HIShapeCreateCopy(HIShapeRef shape)
{
    Shape* source = shapeOf(shape);
    if (!source)
        return nullptr;
    auto* copy = new Shape();
    if (!pixman_region32_copy(&copy->region, &source->region)) {
        delete copy;
        return nullptr;
    }
    return refOf(copy);
}

Boolean HIShapeIsEmpty(HIShapeRef shape)
{
    Shape* s = shapeOf(shape);
    return !s || !pixman_region32_not_empty(&s->region);
}
