#include "core/foundation/ThreadPriorities.h"

#include "core/foundation/Settings.h"
#include "core/foundation/Thread.h"

namespace ZELCapture {

int ThreadPriorities::screenCaptureThread() { return Settings::instance()->value("screenCapturePriority", 15); }
int ThreadPriorities::screenRLEThread() { return Settings::instance()->value("screenCapturePriority", 15); }
int ThreadPriorities::screenZlibThread() { return Settings::instance()->value("screenCapturePriority", 15); }

int ThreadPriorities::systemAudioWrite()
{
    int fallback = Thread::getCurrentMaxPthreadPriority();
    return Settings::instance()->value("systemAudioWrite", fallback);
}

int ThreadPriorities::qtAudioCallback()
{
    int fallback = Thread::getCurrentMaxPthreadPriority() - 1;
    return Settings::instance()->value("qtAudioCallback", fallback);
}

int ThreadPriorities::qtCameraCallback() { return Settings::instance()->value("qtCameraCallback", 31); }

} // namespace ZELCapture
