// Samples the bounds of the front-most window at every poll ("/frontmost.dat").
#pragma once

#include "core/inputs/SamplePoller.h"
#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

class FrontMostWindowPoller : public SamplePoller<FrontMostWindowPoller, CGRect> {
public:
    FrontMostWindowPoller() = default;
    ~FrontMostWindowPoller() override = default;
    // Poll thread: one rectangle per poll ((0, 0, 0, 0) when there is no window).
    void poll(double rate) override;
};

} // namespace ZELCapture
