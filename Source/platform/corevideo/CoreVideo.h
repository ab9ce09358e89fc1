// CoreVideo, as far as the framework calls it: reference-counted pixel buffers
// over bytes that the caller gives, their attachments, and the host clock.
// Pixel buffers are Core Foundation objects (CFRetain / CFRelease work on them).
// Retain and release are thread-safe; a buffer's attachments are guarded too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/corefoundation/CoreFoundation.h"

typedef int32_t CVReturn;
typedef uint32_t OSType;
typedef uint64_t CVOptionFlags;
typedef uint32_t CVAttachmentMode;

struct __CVBuffer;
typedef struct __CVBuffer* CVBufferRef;
typedef CVBufferRef CVImageBufferRef;
typedef CVImageBufferRef CVPixelBufferRef;

enum : CVReturn {
    kCVReturnSuccess = 0,
    kCVReturnError = -6660,
    kCVReturnInvalidArgument = -6661,
    kCVReturnAllocationFailed = -6662,
    kCVReturnInvalidPixelFormat = -6680,
    kCVReturnInvalidSize = -6681,
};

enum : OSType {
    kCVPixelFormatType_32ARGB = 0x00000020,
    kCVPixelFormatType_32BGRA = 0x42475241, // 'BGRA'
    kCVPixelFormatType_32RGBA = 0x52474241, // 'RGBA'
};

enum : CVAttachmentMode {
    kCVAttachmentMode_ShouldNotPropagate = 0,
    kCVAttachmentMode_ShouldPropagate = 1,
};

enum : CVOptionFlags { kCVPixelBufferLock_ReadOnly = 1 };

extern const CFStringRef kCVPixelBufferWidthKey;
extern const CFStringRef kCVPixelBufferHeightKey;
extern const CFStringRef kCVPixelBufferPixelFormatTypeKey;
extern const CFStringRef kCVImageBufferGammaLevelKey;

// Called once when the buffer goes, with the refCon and base address it was made with.
typedef void (*CVPixelBufferReleaseBytesCallback)(void* releaseRefCon, const void* baseAddress);

// Wraps `baseAddress` (height rows of bytesPerRow bytes) without copying; the
// bytes must stay valid until the release callback (or, without one, for the
// buffer's life). Refuses a zero width or height (kCVReturnInvalidSize) and a
// null base address or result pointer (kCVReturnInvalidArgument), leaving
// *pixelBufferOut null. The new buffer has a retain count of 1.
CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef allocator, size_t width, size_t height, OSType pixelFormatType,
                                      void* baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut);

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer); // null is allowed
CVBufferRef CVBufferRetain(CVBufferRef buffer);
void CVBufferRelease(CVBufferRef buffer);
CFTypeID CVPixelBufferGetTypeID();

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
// The bytes are the caller's memory: locking only counts, for balance checks.
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags lockFlags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags unlockFlags);

// Attachments: values retained under their keys (compared with CFEqual).
void CVBufferSetAttachment(CVBufferRef buffer, CFStringRef key, CFTypeRef value, CVAttachmentMode mode);
// Borrowed; null when absent. `mode` may be null.
CFTypeRef CVBufferGetAttachment(CVBufferRef buffer, CFStringRef key, CVAttachmentMode* mode);
void CVBufferRemoveAttachment(CVBufferRef buffer, CFStringRef key);

// The host clock: nanoseconds of the framework's clock (platform::corefoundation::currentClock).
uint64_t CVGetCurrentHostTime();
double CVGetHostClockFrequency();

namespace platform::corevideo {

// Called before every pixel-buffer creation; a non-zero answer makes that
// creation fail with it. For tests (a refusing device); null removes the hook.
void setPixelBufferCreateHook(std::function<CVReturn()> hook);

} // namespace platform::corevideo
