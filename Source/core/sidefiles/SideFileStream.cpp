#include "core/sidefiles/SideFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>

namespace ZELCapture {

namespace {

void reportFailure(std::string const& path, char const* reason)
{
    std::fprintf(stderr, "ZELCapture: cannot write side file %s: %s\n", path.c_str(), reason);
}

} // namespace

SideFileStream::SideFileStream() : std::ostream(nullptr) {}

SideFileStream::~SideFileStream() { close(); }

bool SideFileStream::open(std::string const& path)
{
    close();
    // O_NONBLOCK: a FIFO planted at the name must not hang the recorder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_openError = errno;
        reportFailure(path, m_openError == ELOOP ? "it is a symbolic link" : std::strerror(m_openError));
        setstate(std::ios::badbit);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_openError = EINVAL;
        reportFailure(path, "not a regular file");
        setstate(std::ios::badbit);
        return false;
    }
    // Truncated only now that it is known to be a regular file of ours to write.
    if (ftruncate(fd, 0) != 0) {
        m_openError = errno;
        ::close(fd);
        reportFailure(path, std::strerror(m_openError));
        setstate(std::ios::badbit);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary);
    rdbuf(m_buffer.get());
    clear();
    m_openError = 0;
    return true;
}

void SideFileStream::close()
{
    if (!m_buffer)
        return;
    flush();
    rdbuf(nullptr); // the stream is failed again until the next open
    m_buffer.reset(); // closes the descriptor
}

} // namespace ZELCapture
