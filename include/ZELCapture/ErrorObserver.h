// What watches an input for a device failure.
#pragma once

namespace ZELCapture {

class MediaInput;

class ErrorObserver {
public:
    virtual ~ErrorObserver() = default;
    // Called by `input` after its device failed, it stopped itself and entered
    // state Errored; called on whatever thread noticed the failure.
    virtual void observerUpdate(MediaInput* input) = 0;
};

} // namespace ZELCapture
