// The main bundle: the host program itself. Its Resources folder is named by
// ZELCAPTURE_RESOURCES, or is the "Resources" folder beside the executable.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/corefoundation/CFObject.h"

using namespace platform::corefoundation;

namespace {
struct Bundle : Object {
    Bundle() : Object(kBundleType) { immortal = true; }
};

std::string executableFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, size_t(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}
} // namespace

CFBundleRef CFBundleGetMainBundle()
{
    static Bundle bundle;
    return reinterpret_cast<CFBundleRef>(static_cast<Object*>(&bundle));
}

namespace {
std::string resourcesFolder()
{
    const char* configured = std::getenv("ZELCAPTURE_RESOURCES");
    return configured && *configured ? configured : executableFolder() + "/Resources";
}
} // namespace

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    if (!bundle)
        return nullptr;
    return reinterpret_cast<CFURLRef>(static_cast<Object*>(new URL(resourcesFolder(), true)));
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subDirectory)
{
    auto* nameString = as<String>(name, kStringType);
    auto* typeString = type ? as<String>(type, kStringType) : nullptr;
    if (!bundle || !nameString || nameString->value.empty() || subDirectory || (type && !typeString))
        return nullptr;
    std::string file = nameString->value;
    if (typeString && !typeString->value.empty())
        file += "." + typeString->value;
    // A resource is a file right inside the folder: no name may lead out of it.
    if (file.find('/') != std::string::npos || file == "." || file == "..")
        return nullptr;
    std::string path = resourcesFolder() + "/" + file;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    return reinterpret_cast<CFURLRef>(static_cast<Object*>(new URL(path, false)));
}
