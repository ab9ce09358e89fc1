#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/posix/SharedFolderFile.h"

namespace platform::foundation {

namespace {

struct PathParts {
    std::string folder;
    std::string name;
};

bool split(std::string const& path, PathParts* parts)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return false;
    }
    parts->name = name;
    parts->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return true;
}

bool writeAll(int fd, const void* bytes, size_t size)
{
    auto const* at = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 10; ++i)
        suffix += letters[generator() % (sizeof letters - 1)];
    return suffix;
}

// Keeps errno across the clean-up calls of a failure path.
bool failWith(int error)
{
    errno = error;
    return false;
}

} // namespace

bool writeFileAtomically(std::string const& path, const void* bytes, size_t size)
{
    PathParts parts;
    if (!split(path, &parts))
        return false;
    int folder = ::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + parts.name + "." + randomSuffix();
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        int error = errno;
        ::close(folder);
        return failWith(error);
    }
    bool written = writeAll(fd, bytes, size) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // rename replaces whatever entry has the name (a link included) without following it.
    if (written && ::renameat(folder, temporary.c_str(), folder, parts.name.c_str()) == 0) {
        ::close(folder);
        return true;
    }
    if (written)
        error = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    ::close(folder);
    return failWith(error);
}

bool writeFileInPlace(std::string const& path, const void* bytes, size_t size)
{
    int fd = platform::posix::openRegularFileForWriting(path);
    if (fd < 0)
        return failWith(errno);
    bool written = writeAll(fd, bytes, size);
    int error = errno;
    ::close(fd);
    return written || failWith(error);
}

} // namespace platform::foundation
