// The black-frame input's fixed-rate timer: once per period it calls the
// input's captureFrame() on its own thread (priority 15, round-robin).
// It keeps the input without retaining it; the input owns the thread.
#pragma once

#include "core/foundation/Timer.h"

namespace ZELCapture {

class NullVideoInput;

class NullVideoThread : public Timer {
public:
    NullVideoThread(float rate, NullVideoInput* input);
    ~NullVideoThread() override = default;

    // Calls captureFrame(); a failure there fails the input and ends the
    // thread after this period.
    double timerFunc() override;
    void onMissedExecutionsCalculated() override {}

private:
    NullVideoInput* m_input;
};

} // namespace ZELCapture
