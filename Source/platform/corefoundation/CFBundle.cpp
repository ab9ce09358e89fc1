// The main bundle: the host program itself. Its Resources folder is named by
// ZELCAPTURE_RESOURCES, or is the "Resources" folder beside the executable.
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

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    if (!bundle)
        return nullptr;
    const char* configured = std::getenv("ZELCAPTURE_RESOURCES");
    std::string path = configured && *configured ? configured : executableFolder() + "/Resources";
    return reinterpret_cast<CFURLRef>(static_cast<Object*>(new URL(path, true)));
}
