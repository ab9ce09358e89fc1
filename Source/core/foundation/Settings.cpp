#include "core/foundation/Settings.h"

#include <mutex>

namespace ZELCapture {

Settings* Settings::s_instance = nullptr;

namespace {
// Actor threads that start together may make the first call at once.
std::mutex s_instanceMutex;
} // namespace

Settings* Settings::instance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance = new Settings();
    return s_instance;
}

Settings* Settings::exchangeInstance(Settings* settings)
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    Settings* previous = s_instance;
    s_instance = settings;
    return previous;
}

Settings::Settings() : m_dictionary(nullptr)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return;
    CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
    if (!resources)
        return;
    CFURLRef file = CFURLCreateCopyAppendingPathComponent(nullptr, resources, CFSTR("zelcapture.plist"), false);
    CFReadStreamRef stream = file ? CFReadStreamCreateWithFile(nullptr, file) : nullptr;
    if (stream) {
        bool opened = CFReadStreamOpen(stream);
        CFPropertyListRef list =
            CFPropertyListCreateWithStream(nullptr, stream, 0, kCFPropertyListImmutable, nullptr, nullptr);
        // Anything but a dictionary at the top is treated like a missing file.
        if (list && CFGetTypeID(list) == CFDictionaryGetTypeID())
            m_dictionary = static_cast<CFDictionaryRef>(list);
        else if (list)
            CFRelease(list);
        if (opened)
            CFReadStreamClose(stream);
        CFRelease(stream);
    }
    if (file)
        CFRelease(file);
    CFRelease(resources);
}

Settings::~Settings()
{
    if (m_dictionary)
        CFRelease(m_dictionary);
}

CFNumberRef Settings::number(std::string const& key) const
{
    if (!m_dictionary)
        return nullptr;
    CFStringRef name = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
    CFTypeRef value = CFDictionaryGetValue(m_dictionary, name);
    CFRelease(name);
    // A value of another type (a string, a boolean) counts as absent.
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID())
        return nullptr;
    return static_cast<CFNumberRef>(value);
}

double Settings::value(std::string const& key, double defaultValue) const
{
    CFNumberRef n = number(key);
    double result = defaultValue;
    if (n)
        CFNumberGetValue(n, kCFNumberFloat64Type, &result);
    return result;
}

int Settings::value(std::string const& key, int defaultValue) const
{
    CFNumberRef n = number(key);
    int32_t result = defaultValue;
    if (n)
        CFNumberGetValue(n, kCFNumberSInt32Type, &result);
    return result;
}

} // namespace ZELCapture
