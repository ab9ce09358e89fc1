// Sources of redrawn (dirty) screen rectangles in global display coordinates.
#pragma once

#include <cstdint>

#include "ZELCapture/Object.h"
#include "platform/coregraphics/CGGeometry.h"

// Called on the provider's delivery thread (the X event thread for the screen
// refresh); `rects` lives only for the call.
typedef void (*DirtyRectReceiver)(unsigned int count, CGRect const* rects, void* userInfo);

class DirtyRectProvider : public Object {
public:
    ~DirtyRectProvider() override = default;
    // Takes the one receiver of the provider's life; `userInfo` must stay valid
    // until the provider is destroyed.
    virtual void setDirtyRectReceiver(DirtyRectReceiver receiver, void* userInfo) = 0;
};

// Rectangles from the CoreGraphics screen-refresh callback.
class CGScreenRefreshDirtyRectProvider : public DirtyRectProvider {
public:
    CGScreenRefreshDirtyRectProvider();
    // Unregisters the receiver; returns once no call of it is in flight.
    ~CGScreenRefreshDirtyRectProvider() override;
    // Registers the receiver for screen refreshes. Throws ZELException "Error
    // registering screen refresh callback" when refused, SetupException when
    // there is no display to watch.
    void setDirtyRectReceiver(DirtyRectReceiver receiver, void* userInfo) override;

private:
    DirtyRectReceiver m_receiver;
    void* m_userInfo;
};
