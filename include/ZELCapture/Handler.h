// A handler of time-stamped samples of type T from inputs of type I.
#pragma once

#include "ZELCapture/CaptureHandler.h"

namespace ZELCapture {

template <class T>
class Buffer;

template <class I, class T>
class Handler : public CaptureHandler {
public:
    ~Handler() override = default;
    // Tells the handler which input feeds it; set-up thread.
    virtual void addInput(I* input) = 0;
    // One captured sample; returns when the handler has taken it, the slot
    // marked free again (unlockFromWriting). Called on the source's thread,
    // never from two threads at once.
    virtual void event(I* input, Buffer<T>* buffer) = 0;
};

} // namespace ZELCapture
