// Receivers of redrawn rectangles: they collect on the provider's thread and
// hand the capture thread what changed since it last asked.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "ZELCapture/Object.h"
#include "ZELCapture/PthreadMutex.h"
#include "ZELCapture/ZELRect.h"
#include "core/screen/DirtyRectProvider.h"

typedef boost::shared_ptr<std::vector<CGRect>> DirtyRectList;

class DirtyRectCollector : public Object {
public:
    // `captureRect` is the capture's area, lent for the collector's life and read
    // under the collector's mutex; the provider is retained. The most-derived
    // constructor registers with the provider once its own state is ready.
    DirtyRectCollector(tagZELRect* captureRect, DirtyRectProvider* provider);
    // Releases the provider (whose destruction unregisters) if a subclass has not.
    ~DirtyRectCollector() override;

    // A new list the caller owns alone. Thread-safe.
    virtual DirtyRectList getDirtyRects() = 0;
    // Thread-safe.
    virtual void clearDirtyRects() = 0;
    // On the provider's thread. Thread-safe.
    virtual void screenRefreshRects(unsigned int count, CGRect const* rects) = 0;
    // getDirtyRects and clearDirtyRects under one hold of the mutex, so nothing
    // that arrives in between is lost.
    virtual DirtyRectList takeDirtyRects() = 0;

    // The receiver handed to the provider: `userInfo` is the collector.
    static void screenRefreshCallback(unsigned int count, CGRect const* rects, void* userInfo);
    void addDirtyRect(CGRect rect);
    // Moves the capture area (its origin), under the mutex the callbacks read it under.
    void setCaptureOrigin(int x, int y);

protected:
    void registerWithProvider();
    // Unregisters (waiting for a callback in flight) and releases the provider.
    void detachFromProvider();

    tagZELRect* m_captureRect;
    DirtyRectProvider* m_provider;
    PthreadMutex m_mutex;
};

// Widens each rectangle, snaps it to a grid, clips it to the capture area and
// merges overlapping ones.
class DirtyRegionCollector : public DirtyRectCollector {
public:
    DirtyRegionCollector(tagZELRect* captureRect, DirtyRectProvider* provider, int gridWidth, int gridHeight);
    // Unregisters first, so no callback reaches a half-destroyed collector.
    ~DirtyRegionCollector() override;

    DirtyRectList getDirtyRects() override;
    void clearDirtyRects() override;
    void screenRefreshRects(unsigned int count, CGRect const* rects) override;
    DirtyRectList takeDirtyRects() override;

    // Snaps to the grid: the origin down to a grid line (toward zero), the far
    // edges one cell beyond the cell holding the new origin plus the old size.
    static CGRect roundRect(CGRect rect, int gridWidth, int gridHeight);
    // The caller holds the mutex.
    void markEverythingDirty();
    // The caller holds the mutex.
    void addRects(unsigned int count, CGRect const* rects);

private:
    DirtyRectList copyLocked();
    CGRect captureAreaLocked() const;

    int m_gridWidth;
    int m_gridHeight;
    DirtyRectList m_rects;
};
