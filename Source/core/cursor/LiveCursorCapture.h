// A cursor capture that reads the system's cursor afresh at every call.
#pragma once

#include "core/cursor/CursorCapture.h"

namespace ZELCapture {

class LiveCursorProperties;

class LiveCursorCapture : public CursorCapture {
public:
    // Retains `properties` (kept for the capture's life, read by nothing here).
    explicit LiveCursorCapture(LiveCursorProperties* properties);
    ~LiveCursorCapture() override;
    // Not offered by live captures (they are read through getCursorImage,
    // getHotSpot and getLocation): ends in the framework's assertion.
    void captureCursor(CursorBuffer* cursor) override;

protected:
    LiveCursorProperties* m_pLiveCursorProperties;
};

} // namespace ZELCapture
