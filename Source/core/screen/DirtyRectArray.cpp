#include "core/screen/DirtyRectArray.h"

#include <algorithm>

#include "core/foundation/ZELAssert.h"

namespace ZELCapture {

namespace {

CGRect* copyOf(unsigned int count, CGRect const* rects)
{
    if (count == 0)
        return nullptr;
    CGRect* copy = new CGRect[count];
    std::copy(rects, rects + count, copy);
    return copy;
}

} // namespace

DirtyRectArray::DirtyRectArray(unsigned int count, CGRect const* rects) : count(count), rects(copyOf(count, rects)) {}

DirtyRectArray::DirtyRectArray(DirtyRectArray const& other)
    : count(other.count), rects(copyOf(other.count, other.rects))
{
}

DirtyRectArray& DirtyRectArray::operator=(DirtyRectArray const& other)
{
    if (this == &other)
        return *this;
    CGRect* copy = copyOf(other.count, other.rects); // before freeing ours: nothing is lost if it throws
    delete[] rects;
    rects = copy;
    count = other.count;
    return *this;
}

DirtyRectArray::~DirtyRectArray() { delete[] rects; }

void DirtyRectArray::resize(int newCount)
{
    ZEL_ASSERT(newCount >= 0);
    delete[] rects;
    rects = nullptr;
    count = 0;
    if (newCount > 0)
        rects = new CGRect[newCount]();
    count = uint32_t(newCount);
}

} // namespace ZELCapture
