#include <mutex>
#include <utility>
#include <vector>

#include "platform/corefoundation/CFObject.h"
#include "platform/corevideo/CoreVideo.h"

namespace platform::corevideo {
namespace {

constexpr CFTypeID kPixelBufferType = 400;

struct Attachment {
    CFTypeRef key;
    CFTypeRef value;
    CVAttachmentMode mode;
};

struct PixelBuffer : corefoundation::Object {
    PixelBuffer() : corefoundation::Object(kPixelBufferType) {}
    ~PixelBuffer() override
    {
        for (auto& a : attachments) {
            CFRelease(a.key);
            CFRelease(a.value);
        }
        if (releaseCallback)
            releaseCallback(releaseRefCon, base);
    }
    size_t width = 0, height = 0, bytesPerRow = 0;
    OSType pixelFormat = 0;
    void* base = nullptr;
    CVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
    void* releaseRefCon = nullptr;
    int lockCount = 0;
    std::mutex mutex; // guards attachments and lockCount
    std::vector<Attachment> attachments;
};

PixelBuffer* buffer(CVBufferRef ref) { return corefoundation::as<PixelBuffer>(static_cast<CFTypeRef>(ref), kPixelBufferType); }

std::mutex s_hookMutex;
std::function<CVReturn()> s_createHook;

CVReturn hookResult()
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    return s_createHook ? s_createHook() : kCVReturnSuccess;
}

} // namespace
} // namespace platform::corevideo

using platform::corevideo::buffer;
using platform::corevideo::PixelBuffer;

const CFStringRef kCVPixelBufferWidthKey = CFSTR("Width");
const CFStringRef kCVPixelBufferHeightKey = CFSTR("Height");
const CFStringRef kCVPixelBufferPixelFormatTypeKey = CFSTR("PixelFormatType");
const CFStringRef kCVImageBufferGammaLevelKey = CFSTR("GammaLevel");

void platform::corevideo::setPixelBufferCreateHook(std::function<CVReturn()> hook)
{
    std::lock_guard<std::mutex> lock(platform::corevideo::s_hookMutex);
    platform::corevideo::s_createHook = std::move(hook);
}

CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                                      void* baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      CFDictionaryRef, CVPixelBufferRef* pixelBufferOut)
{
    if (!pixelBufferOut)
        return kCVReturnInvalidArgument;
    *pixelBufferOut = nullptr;
    if (width == 0 || height == 0)
        return kCVReturnInvalidSize;
    if (!baseAddress)
        return kCVReturnInvalidArgument;
    if (CVReturn forced = platform::corevideo::hookResult(); forced != kCVReturnSuccess)
        return forced;
    auto* b = new PixelBuffer();
    b->width = width;
    b->height = height;
    b->bytesPerRow = bytesPerRow;
    b->pixelFormat = pixelFormatType;
    b->base = baseAddress;
    b->releaseCallback = releaseCallback;
    b->releaseRefCon = releaseRefCon;
    *pixelBufferOut = reinterpret_cast<CVPixelBufferRef>(static_cast<platform::corefoundation::Object*>(b));
    return kCVReturnSuccess;
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef b)
{
    CFRetain(b);
    return b;
}

void CVPixelBufferRelease(CVPixelBufferRef b) { CFRelease(b); }

CVBufferRef CVBufferRetain(CVBufferRef b)
{
    CFRetain(b);
    return b;
}

void CVBufferRelease(CVBufferRef b) { CFRelease(b); }

CFTypeID CVPixelBufferGetTypeID() { return platform::corevideo::kPixelBufferType; }

size_t CVPixelBufferGetWidth(CVPixelBufferRef ref)
{
    auto* b = buffer(ref);
    return b ? b->width : 0;
}

size_t CVPixelBufferGetHeight(CVPixelBufferRef ref)
{
    auto* b = buffer(ref);
    return b ? b->height : 0;
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef ref)
{
    auto* b = buffer(ref);
    return b ? b->bytesPerRow : 0;
}

size_t CVPixelBufferGetDataSize(CVPixelBufferRef ref)
{
    auto* b = buffer(ref);
    return b ? b->bytesPerRow * b->height : 0;
}

OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef ref)
{
    auto* b = buffer(ref);
    return b ? b->pixelFormat : 0;
}

void* CVPixelBufferGetBaseAddress(CVPixelBufferRef ref)
{
    auto* b = buffer(ref);
    return b ? b->base : nullptr;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef ref, CVOptionFlags)
{
    auto* b = buffer(ref);
    if (!b)
        return kCVReturnInvalidArgument;
    std::lock_guard<std::mutex> lock(b->mutex);
    ++b->lockCount;
    return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef ref, CVOptionFlags)
{
    auto* b = buffer(ref);
    if (!b)
        return kCVReturnInvalidArgument;
    std::lock_guard<std::mutex> lock(b->mutex);
    if (b->lockCount == 0)
        return kCVReturnError;
    --b->lockCount;
    return kCVReturnSuccess;
}

void CVBufferSetAttachment(CVBufferRef ref, CFStringRef key, CFTypeRef value, CVAttachmentMode mode)
{
    auto* b = buffer(ref);
    if (!b || !key || !value)
        return;
    std::lock_guard<std::mutex> lock(b->mutex);
    for (auto& a : b->attachments)
        if (CFEqual(a.key, key)) {
            CFRetain(value);
            CFRelease(a.value);
            a.value = value;
            a.mode = mode;
            return;
        }
    b->attachments.push_back({CFRetain(key), CFRetain(value), mode});
}

CFTypeRef CVBufferGetAttachment(CVBufferRef ref, CFStringRef key, CVAttachmentMode* mode)
{
    auto* b = buffer(ref);
    if (!b || !key)
        return nullptr;
    std::lock_guard<std::mutex> lock(b->mutex);
    for (auto& a : b->attachments)
        if (CFEqual(a.key, key)) {
            if (mode)
                *mode = a.mode;
            return a.value;
        }
    return nullptr;
}

void CVBufferRemoveAttachment(CVBufferRef ref, CFStringRef key)
{
    auto* b = buffer(ref);
    if (!b || !key)
        return;
    std::lock_guard<std::mutex> lock(b->mutex);
    for (auto it = b->attachments.begin(); it != b->attachments.end(); ++it)
        if (CFEqual(it->key, key)) {
            CFRelease(it->key);
            CFRelease(it->value);
            b->attachments.erase(it);
            return;
        }
}

uint64_t CVGetCurrentHostTime()
{
    double seconds = platform::corefoundation::currentClock().now();
    return seconds <= 0 ? 0 : uint64_t(seconds * 1e9);
}

double CVGetHostClockFrequency() { return 1e9; }
