// The host's watcher of a Recorder.
#pragma once

namespace ZELCapture {

class Observer {
public:
    virtual ~Observer() = default;
    // After every change of the Recorder's state; read it with state(). Called
    // on the host's thread, or on a failing input's thread after a failure.
    virtual void stateChanged() = 0;
};

} // namespace ZELCapture
