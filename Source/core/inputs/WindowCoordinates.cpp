#include "core/inputs/WindowCoordinates.h"

#include "core/foundation/ScopeExit.h"
#include "platform/carbon/ProcessManager.h"
#include "platform/coregraphics/CGWindowList.h"

namespace ZELCapture {

CGRect WindowCoordinates::frontMostWindowBounds()
{
    CGRect answer = CGRectMake(0, 0, 0, 0);
    CFArrayRef windows = CGWindowListCopyWindowInfo(
        CGWindowListOption(kCGWindowListOptionOnScreenOnly) | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    if (!windows)
        return answer;
    ScopeExit releaseWindows([windows] { CFRelease(windows); }); // also when the display went away meanwhile
    ProcessSerialNumber psn{0, 0};
    pid_t frontPID = -1;
    GetFrontProcess(&psn);
    GetProcessPID(&psn, &frontPID);
    for (CFIndex i = 0; i < CFArrayGetCount(windows); ++i) {
        auto info = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(windows, i));
        auto ownerNumber = static_cast<CFNumberRef>(CFDictionaryGetValue(info, kCGWindowOwnerPID));
        int32_t owner = -1;
        if (!ownerNumber || !CFNumberGetValue(ownerNumber, kCFNumberSInt32Type, &owner) || owner != frontPID)
            continue;
        CGRect bounds;
        if (!CGRectMakeWithDictionaryRepresentation(
                static_cast<CFDictionaryRef>(CFDictionaryGetValue(info, kCGWindowBounds)), &bounds))
            continue;
        if (bounds.origin.y == 0 && bounds.size.height < 100)
            continue;
        answer = bounds;
        break;
    }
    return answer;
}

} // namespace ZELCapture
