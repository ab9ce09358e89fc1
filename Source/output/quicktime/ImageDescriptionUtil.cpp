#include "output/quicktime/ImageDescriptionUtil.h"

#include "core/foundation/ZELAssert.h"

namespace ZELCapture {
namespace {

constexpr Fixed kGamma22 = 0x00023333;

void addGamma(ImageDescription** description)
{
    Fixed gamma = kGamma22;
    OSStatus err = ICMImageDescriptionSetProperty(description, FOUR_CHAR_CODE("idsc"), FOUR_CHAR_CODE("gama"),
                                                  sizeof gamma, &gamma);
    ZEL_ASSERT(err == noErr);
}

} // namespace

OSErr ImageDescriptionUtil::makeImageDescription(int width, int height, int bytesPerPixel, int, unsigned long,
                                                 unsigned long codecType, ImageDescription*** result)
{
    Handle h = NewHandleClear(sizeof(ImageDescription));
    OSErr err = MemError();
    if (err != noErr || !h) {
        if (h)
            DisposeHandle(h);
        *result = nullptr;
        return err != noErr ? err : OSErr(memFullErr);
    }
    auto description = reinterpret_cast<ImageDescription**>(h);
    ImageDescription& d = **description;
    d.idSize = sizeof(ImageDescription);
    d.cType = OSType(codecType);
    d.version = 2;
    d.vendor = FOUR_CHAR_CODE("Qvok");
    d.width = int16_t(width);
    d.height = int16_t(height);
    d.hRes = 72 << 16;
    d.vRes = 72 << 16;
    d.frameCount = 1;
    d.depth = int16_t(bytesPerPixel * 8);
    d.clutID = -1;
    addGamma(description);
    *result = description;
    return noErr;
}

OSErr ImageDescriptionUtil::makeImageDescription(tagZELImageFormat const& format, int frameCount,
                                                 unsigned long codecType, ImageDescription*** result)
{
    return makeImageDescription(int(format.width), int(format.height), int(format.bytesPerPixel), frameCount,
                                format.pixelFormat, codecType, result);
}

} // namespace ZELCapture
