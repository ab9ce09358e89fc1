// The state codes shared by every input and by the Recorder.
#pragma once

namespace ZELCapture {

enum CaptureState : int {
    Prepared = 0, // prepareCapture() has finished; ready to start
    Running = 1,  // capturing
    Paused = 2,
    Stopped = 3,  // after construction and after stopCapture()
    Errored = 4,  // the device failed and the input stopped itself; the Recorder after an input failure
};

} // namespace ZELCapture
