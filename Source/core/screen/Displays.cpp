#include "ZELCapture/Displays.h"

#include "platform/coregraphics/CGDisplay.h"

namespace ZELCapture {

bool mainDisplaySize(unsigned* width, unsigned* height)
{
    const CGRect bounds = CGDisplayBounds(CGMainDisplayID());
    if (bounds.size.width < 1 || bounds.size.height < 1)
        return false;
    *width = static_cast<unsigned>(bounds.size.width);
    *height = static_cast<unsigned>(bounds.size.height);
    return true;
}

bool areaIsOnADisplay(double x, double y, unsigned width, unsigned height)
{
    uint32_t displays = 0;
    const CGRect area = CGRectMake(CGFloat(x), CGFloat(y), CGFloat(width), CGFloat(height));
    return CGGetDisplaysWithRect(area, 0, nullptr, &displays) == kCGErrorSuccess && displays > 0;
}

} // namespace ZELCapture
