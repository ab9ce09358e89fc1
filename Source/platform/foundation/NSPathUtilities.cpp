#include "platform/foundation/NSPathUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string NSTemporaryDirectory()
{
    const char* configured = std::getenv("TMPDIR");
    std::string base = configured && configured[0] == '/' ? configured : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = NSStringByAppendingPathComponent(base, "zelcapture-" + std::to_string(geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "ZELCapture: cannot make the temporary folder %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return "";
    }
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "ZELCapture: the temporary folder %s is not a folder of ours: %s\n", folder.c_str(),
                     std::strerror(errno));
        return "";
    }
    struct stat info;
    bool ours = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (ours && (info.st_mode & 077) != 0)
        ours = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ours) {
        std::fprintf(stderr, "ZELCapture: the temporary folder %s belongs to another user\n", folder.c_str());
        return "";
    }
    return folder + "/";
}

std::string NSStringByAppendingPathComponent(std::string const& folder, std::string const& component)
{
    if (folder.empty())
        return component;
    std::string head = folder;
    while (head.size() > 1 && head.back() == '/')
        head.pop_back();
    size_t skip = 0;
    while (skip < component.size() && component[skip] == '/')
        ++skip;
    return (head == "/" ? head : head + "/") + component.substr(skip);
}
