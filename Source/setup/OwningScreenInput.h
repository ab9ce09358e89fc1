// A screen input of the builder's routes that also holds its output
// controller. The actor screen inputs only borrow their sink; a Recorder the
// builder returns owns everything in it, so here the input keeps the
// controller until its pipeline has ended: no frame can reach a freed one.
// Set-up thread for setCaptureHandler; the destructor runs where the
// Recorder releases the input.
#pragma once

#include "ZELCapture/Object.h"

namespace ZELCapture {

template <class Input, class Sink>
class OwningScreenInput : public Input {
public:
    using Input::Input;
    ~OwningScreenInput() override
    {
        this->endPipeline();
        if (m_sink)
            m_sink->release();
    }

    // Retains `sink` (releasing one it replaces) and hands it to the route.
    void setCaptureHandler(Sink* sink)
    {
        Object::setObject(m_sink, sink);
        Input::setCaptureHandler(sink);
    }

private:
    Sink* m_sink = nullptr;
};

} // namespace ZELCapture
