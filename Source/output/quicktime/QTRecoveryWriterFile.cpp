#include "output/quicktime/QTRecoveryWriterFile.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ZELCapture/ZELException.h"
#include "output/quicktime/CreatedFile.h"

namespace {

FILE* openAt(std::string const& path, int flags, const char* mode)
{
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f)
        close(fd);
    return f;
}

} // namespace

QTRecoveryWriterFile::QTRecoveryWriterFile(std::string const& path, unsigned int width, unsigned int height)
    : m_file(nullptr), m_path(path), m_length(0), m_durable(0)
{
    auto failed = [&path](int error) {
        return ZELException("Error creating recovery file \"" + path + "\": " + std::strerror(error));
    };
    m_file = openAt(path, O_WRONLY | O_CREAT | O_TRUNC, "w");
    if (!m_file)
        throw failed(errno);
    uint8_t header[12];
    std::memcpy(header, "RCVR", 4);
    uint32_t w = width, h = height;
    std::memcpy(header + 4, &w, 4);
    std::memcpy(header + 8, &h, 4);
    if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header || std::fflush(m_file) != 0) {
        const int error = errno;
        CreatedFile made(path, fileno(m_file));
        std::fclose(m_file);
        m_file = nullptr;
        made.remove(); // a file without its header is of no use to anyone
        throw failed(error);
    }
    m_length = m_durable = sizeof header;
}

QTRecoveryWriterFile::~QTRecoveryWriterFile()
{
    PthreadMutex::Lock g(m_lock);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void QTRecoveryWriterFile::fail()
{
    // Drop what the stream still holds and whatever part of it reached the
    // file, back to the last record boundary known to be there.
    __fpurge(m_file);
    clearerr(m_file);
    if (ftruncate(fileno(m_file), m_durable) == 0)
        std::fseek(m_file, 0, SEEK_END);
    m_length = m_durable;
    throw ZELException("Error writing recovery file");
}

void QTRecoveryWriterFile::flush()
{
    if (!m_file)
        return;
    if (std::fflush(m_file) != 0)
        fail();
    m_durable = m_length;
    if (fdatasync(fileno(m_file)) != 0 && errno != EINVAL && errno != EROFS)
        throw ZELException(std::string("Error writing recovery file \"") + m_path + "\": " + std::strerror(errno));
}

void QTRecoveryWriterFile::openFile()
{
    if (m_file)
        std::fclose(m_file);
    m_file = openAt(m_path, O_RDWR | O_CREAT | O_APPEND, "a+");
    if (!m_file)
        throw ZELException("Error opening recovery file");
    std::fseek(m_file, 0, SEEK_END);
    m_length = m_durable = std::ftell(m_file);
}

void QTRecoveryWriterFile::closeFile()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void QTRecoveryWriterFile::appendRecord(const void* bytes, size_t size, bool flushNow)
{
    if (!m_file)
        throw ZELException("Error writing recovery file");
    // Into the file at once: the media data it describes is there already
    // (samples are written straight to the movie file).
    if (std::fwrite(bytes, 1, size, m_file) != size || std::fflush(m_file) != 0)
        fail();
    m_length += (long long) size;
    m_durable = m_length;
    if (flushNow)
        flush();
}
