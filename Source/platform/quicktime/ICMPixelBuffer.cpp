// Encoding from CoreVideo pixel buffers: reads the buffer's pixels and gamma.
#include "platform/quicktime/ImageCompression.h"

#include <cmath>

OSStatus ICMCompressionSessionEncodeFrame(ICMCompressionSessionRef session, CVPixelBufferRef pixelBuffer,
                                          TimeValue64 displayTimeStamp, TimeValue64 displayDuration,
                                          ICMValidTimeFlags validTimeFlags, ICMCompressionFrameOptionsRef frameOptions,
                                          const ICMSourceTrackingCallbackRecord* tracking, void* sourceFrameRefCon)
{
    if (!session || !pixelBuffer)
        return paramErr;
    auto gamma = static_cast<CFNumberRef>(CVBufferGetAttachment(pixelBuffer, kCVImageBufferGammaLevelKey, nullptr));
    if (gamma && CFGetTypeID(gamma) == CFNumberGetTypeID()) {
        float level = 0;
        CFNumberGetValue(gamma, kCFNumberFloat32Type, &level);
        ImageDescriptionHandle desc = nullptr;
        ICMCompressionSessionGetImageDescription(session, &desc);
        Fixed value = Fixed(std::lround(double(level) * 65536.0));
        Fixed current = 0;
        if (ICMImageDescriptionGetProperty(desc, FOUR_CHAR_CODE("idsc"), FOUR_CHAR_CODE("gama"), 4, &current, nullptr)
                != noErr
            || current != value)
            ICMImageDescriptionSetProperty(desc, FOUR_CHAR_CODE("idsc"), FOUR_CHAR_CODE("gama"), 4, &value);
    }
    CVPixelBufferLockBaseAddress(pixelBuffer, kCVPixelBufferLock_ReadOnly);
    OSStatus err = ICMCompressionSessionEncodePixels(
        session, CVPixelBufferGetBaseAddress(pixelBuffer), CVPixelBufferGetBytesPerRow(pixelBuffer),
        CVPixelBufferGetPixelFormatType(pixelBuffer), int32_t(CVPixelBufferGetWidth(pixelBuffer)),
        int32_t(CVPixelBufferGetHeight(pixelBuffer)), displayTimeStamp, displayDuration, validTimeFlags, frameOptions,
        tracking, sourceFrameRefCon);
    CVPixelBufferUnlockBaseAddress(pixelBuffer, kCVPixelBufferLock_ReadOnly);
    return err;
}
