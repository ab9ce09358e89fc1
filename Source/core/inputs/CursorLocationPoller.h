// Samples the cursor position at every poll ("/cursorlocation.dat").
#pragma once

#include "core/inputs/SamplePoller.h"
#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

class MouseLocationCapture;

class CursorLocationPoller : public SamplePoller<CursorLocationPoller, CGPoint> {
public:
    // `locationCapture` is required and retained; it is used on the poll thread only.
    explicit CursorLocationPoller(MouseLocationCapture* locationCapture);
    ~CursorLocationPoller() override;
    // Poll thread: one position per poll, moved or not.
    void poll(double rate) override;

private:
    MouseLocationCapture* m_locationCapture;
};

} // namespace ZELCapture
