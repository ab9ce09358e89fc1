#include "platform/foundation/NSBundle.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "platform/corefoundation/CoreFoundation.h"

namespace {

std::string resourcesFolder()
{
    CFURLRef url = CFBundleCopyResourcesDirectoryURL(CFBundleGetMainBundle());
    if (!url)
        return "";
    uint8_t path[PATH_MAX];
    bool ok = CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
    CFRelease(url);
    return ok ? reinterpret_cast<const char*>(path) : "";
}

// The table's entry for `key`, or false.
bool lookUp(std::string const& file, std::string const& key, std::string* text)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!list)
        return false;
    bool found = false;
    if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
        CFStringRef cfKey = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
        CFTypeRef value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), cfKey);
        CFRelease(cfKey);
        if (value && CFGetTypeID(value) == CFStringGetTypeID()) {
            const char* utf8 = CFStringGetCStringPtr(static_cast<CFStringRef>(value), kCFStringEncodingUTF8);
            if (utf8) {
                *text = utf8;
                found = true;
            }
        }
    }
    CFRelease(list);
    return found;
}

} // namespace

NSBundle* NSBundle::mainBundle()
{
    static NSBundle bundle;
    return &bundle;
}

std::string NSBundle::localizedStringForKey(std::string const& key, std::string const& value,
                                            std::string const& table) const
{
    std::string folder = resourcesFolder();
    std::string text;
    if (!folder.empty() && lookUp(folder + "/" + (table.empty() ? "Localizable" : table) + ".strings", key, &text))
        return text;
    return value.empty() ? key : value;
}

std::string NSLocalizedString(std::string const& key)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}

std::string NSLocalizedStringFromTable(std::string const& key, std::string const& table)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", table);
}

std::string NSStringWithFormat(std::string const& format, std::vector<std::string> const& arguments)
{
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            result += next < arguments.size() ? arguments[next] : "(null)";
            ++next;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            result += '%';
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}
