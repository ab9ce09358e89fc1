#include "core/sidefiles/SideFileStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>

#include "platform/posix/SharedFolderFile.h"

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
    int fd = platform::posix::openRegularFileForWriting(path);
    if (fd < 0) {
        m_openError = errno;
        reportFailure(path, m_openError == ELOOP    ? "it is a symbolic link"
                            : m_openError == EINVAL ? "not a regular file"
                                                    : std::strerror(m_openError));
        setstate(std::ios::badbit);
        return false;
    }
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
