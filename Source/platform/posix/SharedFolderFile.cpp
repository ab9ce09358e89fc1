#include "platform/posix/SharedFolderFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::posix {

bool inSharedFolder(std::string const& path)
{
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWOTH | S_ISVTX)) != 0;
}

int openFile(std::string const& path, int flags)
{
    mode_t mode = 0666;
    if (inSharedFolder(path)) {
        flags |= O_NOFOLLOW;
        mode = 0600;
    }
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int openRegularFileForWriting(std::string const& path)
{
    // O_NONBLOCK: opening a FIFO without a reader would otherwise wait for one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info;
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (::ftruncate(fd, 0) != 0)
        error = errno;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace platform::posix
