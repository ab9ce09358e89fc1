#include "platform/posix/SharedFolderFile.h"

#include <fcntl.h>
#include <sys/stat.h>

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

} // namespace platform::posix
