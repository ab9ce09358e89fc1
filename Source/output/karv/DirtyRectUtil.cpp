#include "output/karv/DirtyRectUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <boost/make_shared.hpp>

#include "core/foundation/ZELAssert.h"
#include "core/images/ZELImage.h"

namespace ZELCapture {

namespace {

// Truncation toward zero that stays defined for values no int holds.
int truncated(CGFloat value)
{
    constexpr double kLimit = 1 << 30;
    const double v = static_cast<double>(value);
    if (!(v == v))
        return 0; // NaN
    return static_cast<int>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

} // namespace

DirtyRectUtil::PixelRect DirtyRectUtil::pixelRect(CGRect const& rect)
{
    return PixelRect{truncated(rect.origin.x), truncated(rect.origin.y), truncated(rect.size.width),
                     truncated(rect.size.height)};
}

DirtyRectUtil::PixelRect DirtyRectUtil::clipped(PixelRect rect, int width, int height)
{
    const long left = std::max<long>(rect.x, 0);
    const long top = std::max<long>(rect.y, 0);
    const long right = std::min<long>(long(rect.x) + rect.width, width);
    const long bottom = std::min<long>(long(rect.y) + rect.height, height);
    if (right <= left || bottom <= top)
        return PixelRect{0, 0, 0, 0};
    return PixelRect{int(left), int(top), int(right - left), int(bottom - top)};
}

DirtyRectUtil::DirtyRects DirtyRectUtil::insideImage(DirtyRects const& rects, int width, int height)
{
    const std::vector<CGRect>* px = rects.get();
    ZEL_ASSERT(px != 0);
    bool inside = true;
    for (CGRect const& rect : *px) {
        const PixelRect r = pixelRect(rect);
        if (r.empty() || !(clipped(r, width, height) == r)) {
            inside = false;
            break;
        }
    }
    if (inside)
        return rects;
    auto parts = boost::make_shared<std::vector<CGRect>>();
    for (CGRect const& rect : *px) {
        const PixelRect r = clipped(pixelRect(rect), width, height);
        if (!r.empty())
            parts->push_back(CGRectMake(CGFloat(r.x), CGFloat(r.y), CGFloat(r.width), CGFloat(r.height)));
    }
    return parts;
}

void DirtyRectUtil::consolidateFrame(ZELImage* source, DirtyRects rects, ZELImage* destination)
{
    const std::vector<CGRect>* px = rects.get();
    ZEL_ASSERT(px != 0);
    ZEL_ASSERT(source->m_width == destination->m_width && source->m_height == destination->m_height &&
               source->m_bytesPerPixel == destination->m_bytesPerPixel);
    const size_t width = source->m_width;
    const size_t bpp = source->m_bytesPerPixel;
    const CGRect full = CGRectMake(0, 0, CGFloat(source->m_width), CGFloat(source->m_height));
    if (px->size() == 1 && CGRectEqualToRect(px->front(), full)) {
        std::memcpy(destination->m_data, source->m_data, source->byteCount());
        return;
    }
    // Offsets in whole pixels and integer bytes: exact for frames of any size,
    // and the same rows and columns the coders read from the rectangle.
    for (CGRect const& rect : *px) {
        const PixelRect r = clipped(pixelRect(rect), int(source->m_width), int(source->m_height));
        if (r.empty())
            continue;
        const size_t length = size_t(r.width) * bpp;
        for (int row = r.y; row < r.y + r.height; ++row) {
            const size_t offset = (size_t(row) * width + size_t(r.x)) * bpp;
            std::memcpy(destination->m_data + offset, source->m_data + offset, length);
        }
    }
}

} // namespace ZELCapture
