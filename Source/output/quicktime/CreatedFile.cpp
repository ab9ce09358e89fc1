#include "output/quicktime/CreatedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

CreatedFile::CreatedFile(std::string path) : m_path(std::move(path))
{
    struct stat info {};
    if (lstat(m_path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
        m_known = true;
    }
}

CreatedFile::CreatedFile(std::string path, int fd) : m_path(std::move(path))
{
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
        m_known = true;
    }
}

bool CreatedFile::remove()
{
    if (!m_known)
        return false;
    m_known = false;
    struct stat info {};
    if (lstat(m_path.c_str(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode)
        return false;
    return unlink(m_path.c_str()) == 0;
}
