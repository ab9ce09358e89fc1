// A recorder of mouse events offered to the host; it records nothing.
#pragma once

#include <vector>

#include "ZELCapture/Object.h"

class MouseEvent;

namespace ZELCapture {
class MouseLocationCapture;
}

class MouseEventCapture : public virtual Object {
public:
    MouseEventCapture();
    // Releases the mouse-location capture; the events are not owned.
    ~MouseEventCapture() override;

    void startCapturing() {}
    void stopCapturing() {}
    // Retains `capture` and releases the one it replaces.
    void setMouseLocationCapture(ZELCapture::MouseLocationCapture* capture);
    std::vector<MouseEvent*> const& events() const { return m_events; }
    ZELCapture::MouseLocationCapture* mouseLocationCapture() const { return m_pMouseLocationCapture; }

private:
    std::vector<MouseEvent*> m_events;
    ZELCapture::MouseLocationCapture* m_pMouseLocationCapture;
};
