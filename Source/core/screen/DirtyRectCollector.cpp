#include "core/screen/DirtyRectCollector.h"

#include "core/foundation/ZELAssert.h"
#include "platform/coregraphics/CGDisplay.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

DirtyRectCollector::DirtyRectCollector(tagZELRect* captureRect, DirtyRectProvider* provider)
    : m_captureRect(captureRect), m_provider(nullptr)
{
    Object::setObject(m_provider, provider);
}

DirtyRectCollector::~DirtyRectCollector()
{
    detachFromProvider();
}

void DirtyRectCollector::registerWithProvider()
{
    m_provider->setDirtyRectReceiver(&DirtyRectCollector::screenRefreshCallback, this);
}

void DirtyRectCollector::detachFromProvider()
{
    Object::setObject(m_provider, static_cast<DirtyRectProvider*>(nullptr));
}

void DirtyRectCollector::screenRefreshCallback(unsigned int count, CGRect const* rects, void* userInfo)
{
    static_cast<DirtyRectCollector*>(userInfo)->screenRefreshRects(count, rects);
}

void DirtyRectCollector::addDirtyRect(CGRect rect)
{
    screenRefreshRects(1, &rect);
}

void DirtyRectCollector::setCaptureOrigin(int x, int y)
{
    PthreadMutex::Lock lock(m_mutex);
    m_captureRect->x = x;
    m_captureRect->y = y;
}

DirtyRegionCollector::DirtyRegionCollector(tagZELRect* captureRect, DirtyRectProvider* provider, int gridWidth,
                                           int gridHeight)
    : DirtyRectCollector(captureRect, provider), m_gridWidth(gridWidth), m_gridHeight(gridHeight),
      m_rects(boost::make_shared<std::vector<CGRect>>())
{
    try {
        registerWithProvider();
    } catch (...) {
        detachFromProvider();
        throw;
    }
}

DirtyRegionCollector::~DirtyRegionCollector()
{
    detachFromProvider();
}

CGRect DirtyRegionCollector::captureAreaLocked() const
{
    return CGRectMake(CGFloat(m_captureRect->x), CGFloat(m_captureRect->y), CGFloat(m_captureRect->width),
                      CGFloat(m_captureRect->height));
}

CGRect DirtyRegionCollector::roundRect(CGRect inputRect, int gridWidth, int gridHeight)
{
    int x0 = int(inputRect.origin.x) / gridWidth * gridWidth;
    int y0 = int(inputRect.origin.y) / gridHeight * gridHeight;
    CGFloat maxX = CGFloat(x0) + inputRect.size.width;
    CGFloat maxY = CGFloat(y0) + inputRect.size.height;
    int width = (int(maxX) / gridWidth + 1) * gridWidth - x0;
    int height = (int(maxY) / gridHeight + 1) * gridHeight - y0;
    CGRect result = CGRectMake(CGFloat(x0), CGFloat(y0), CGFloat(width), CGFloat(height));
    ZEL_ASSERT(inputRect.size.width >= 0);
    ZEL_ASSERT(inputRect.size.height >= 0);
    return result;
}

void DirtyRegionCollector::markEverythingDirty()
{
    std::printf("Marking whole capture area as dirty\n");
    m_rects->clear();
    m_rects->push_back(captureAreaLocked());
}

namespace {

// Grows a snapped rectangle by whole grid cells until it holds `original`: the
// snap keeps the old size from a rounded-down origin and truncates negative
// coordinates toward zero, which can leave columns of a changed rectangle out.
CGRect coverOriginal(CGRect snapped, CGRect original, int gridWidth, int gridHeight)
{
    while (snapped.origin.x > original.origin.x) {
        snapped.origin.x -= CGFloat(gridWidth);
        snapped.size.width += CGFloat(gridWidth);
    }
    while (snapped.origin.y > original.origin.y) {
        snapped.origin.y -= CGFloat(gridHeight);
        snapped.size.height += CGFloat(gridHeight);
    }
    while (snapped.origin.x + snapped.size.width < original.origin.x + original.size.width)
        snapped.size.width += CGFloat(gridWidth);
    while (snapped.origin.y + snapped.size.height < original.origin.y + original.size.height)
        snapped.size.height += CGFloat(gridHeight);
    return snapped;
}

bool finite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && std::fabs(r.origin.x) < 1e7f && std::fabs(r.origin.y) < 1e7f &&
           std::fabs(r.size.width) < 1e7f && std::fabs(r.size.height) < 1e7f;
}

} // namespace

void DirtyRegionCollector::addRects(unsigned int count, CGRect const* rects)
{
    CGRect area = captureAreaLocked();
    for (unsigned int i = 0; i < count; ++i) {
        CGRect original = CGRectStandardize(rects[i]);
        if (!finite(original))
            throw std::out_of_range("refresh rectangle out of range");
        CGRect rect = roundRect(CGRectInset(original, -12, -12), m_gridWidth, m_gridHeight);
        rect = coverOriginal(rect, original, m_gridWidth, m_gridHeight);
        rect = CGRectIntersection(rect, area);
        if (CGRectIsNull(rect) || CGRectIsEmpty(rect))
            continue;
        m_rects->push_back(rect);
    }
    try {
        bool merged = true;
        while (merged) {
            merged = false;
            auto& list = *m_rects;
            for (size_t a = 0; a < list.size(); ++a)
                for (size_t b = a + 1; b < list.size(); ++b) {
                    if (!CGRectIntersectsRect(list[a], list[b]))
                        continue;
                    list[a] = CGRectUnion(list[a], list[b]);
                    list[b] = list.back();
                    list.pop_back();
                    merged = true;
                }
        }
    } catch (std::exception const& e) {
        std::printf("Exception trying to unionCommonRectangles %s\n", e.what());
    }
}

void DirtyRegionCollector::screenRefreshRects(unsigned int count, CGRect const* rects)
{
    PthreadMutex::Lock lock(m_mutex);
    try {
        addRects(count, rects);
    } catch (std::out_of_range const& e) {
        std::printf("DirtyRegionCollector::screenRefreshRects out_of_range, e.what() = %s\n", e.what());
        markEverythingDirty();
    } catch (std::exception const& e) {
        std::printf("DirtyRegionCollector::screenRefreshRects std::exception, e.what() = %s\n", e.what());
        markEverythingDirty();
    } catch (...) {
        std::printf("DirtyRegionCollector::screenRefreshRects unknown exception\n");
        markEverythingDirty();
    }
}

DirtyRectList DirtyRegionCollector::copyLocked()
{
    auto list = boost::make_shared<std::vector<CGRect>>();
    CGRect area = captureAreaLocked();
    CGDirectDisplayID displays[10];
    uint32_t count = 0;
    bool captured = false;
    if (CGGetDisplaysWithRect(area, 10, displays, &count) == kCGErrorSuccess)
        for (uint32_t i = 0; i < count; ++i)
            captured = captured || CGDisplayIsCaptured(displays[i]);
    if (captured)
        list->push_back(area);
    else
        *list = *m_rects;
    return list;
}

DirtyRectList DirtyRegionCollector::getDirtyRects()
{
    PthreadMutex::Lock lock(m_mutex);
    return copyLocked();
}

void DirtyRegionCollector::clearDirtyRects()
{
    PthreadMutex::Lock lock(m_mutex);
    m_rects->clear();
}

DirtyRectList DirtyRegionCollector::takeDirtyRects()
{
    PthreadMutex::Lock lock(m_mutex);
    DirtyRectList list = copyLocked();
    m_rects->clear();
    return list;
}
