// Scheduling priorities of the framework's worker threads, from the settings
// file. Keeps no state: callable from any thread; each caller applies the
// result to itself with Thread::setCurrentPthreadPriority when it starts.
#pragma once

namespace ZELCapture {

class ThreadPriorities {
public:
    // "screenCapturePriority", 15: the screen capture actors.
    static int screenCaptureThread();
    // "screenCapturePriority", 15: the delta run-length and zel2 encoder actors.
    static int screenRLEThread();
    // "screenCapturePriority", 15: the deflate actors.
    static int screenZlibThread();
    // "systemAudioWrite", the highest priority of the calling thread's policy.
    // Throws SetupException when the calling thread's policy cannot be read.
    static int systemAudioWrite();
    // "qtAudioCallback", one below that highest priority. Throws as above.
    static int qtAudioCallback();
    // "qtCameraCallback", 31.
    static int qtCameraCallback();
};

} // namespace ZELCapture
