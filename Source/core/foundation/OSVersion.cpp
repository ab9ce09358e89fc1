#include "core/foundation/OSVersion.h"

#include "platform/corefoundation/CoreFoundation.h"

#include <cstdlib>
#include <mutex>

namespace ZELCapture {

namespace {
std::mutex s_rootMutex;
std::string s_rootFolder;
} // namespace

void setSystemRootFolder(std::string const& folder)
{
    std::lock_guard<std::mutex> lock(s_rootMutex);
    s_rootFolder = folder;
    while (!s_rootFolder.empty() && s_rootFolder.back() == '/')
        s_rootFolder.pop_back();
}

std::string systemVersionPath()
{
    std::lock_guard<std::mutex> lock(s_rootMutex);
    return s_rootFolder + "/System/Library/CoreServices/SystemVersion.plist";
}

namespace {

// Major and minor compared as numbers: a substring test would take "10.10.5"
// for 10.5 and "10.60" for 10.6.
int versionNumber(std::string const& text)
{
    const char* p = text.c_str();
    char* end = nullptr;
    long major = std::strtol(p, &end, 10);
    if (end == p || *end != '.')
        return -1;
    p = end + 1;
    long minor = std::strtol(p, &end, 10);
    if (end == p || (*end != '\0' && *end != '.'))
        return -1;
    if (major == 10 && (minor == 5 || minor == 6 || minor == 7))
        return int(major * 10 + minor);
    return -1;
}

} // namespace

} // namespace ZELCapture

int getOSVersion()
{
    std::string path = ZELCapture::systemVersionPath();
    CFStringRef pathString = CFStringCreateWithCString(kCFAllocatorDefault, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, pathString, kCFURLPOSIXPathStyle, false);
    CFRelease(pathString);
    if (!url)
        return -1;
    CFReadStreamRef stream = CFReadStreamCreateWithFile(kCFAllocatorDefault, url);
    CFRelease(url);
    if (!stream)
        return -1;
    int version = -1;
    if (CFReadStreamOpen(stream)) {
        CFPropertyListRef list =
            CFPropertyListCreateWithStream(kCFAllocatorDefault, stream, 0, kCFPropertyListImmutable, nullptr, nullptr);
        if (list && CFGetTypeID(list) == CFDictionaryGetTypeID()) {
            const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), CFSTR("ProductVersion"));
            if (value && CFGetTypeID(value) == CFStringGetTypeID()) {
                char buffer[64];
                if (CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
                    version = ZELCapture::versionNumber(buffer);
            }
        }
        if (list)
            CFRelease(list);
        CFReadStreamClose(stream);
    }
    CFRelease(stream);
    return version;
}
