#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "platform/cursordata/ZELCursorData.h"
#include "platform/posix/SharedFolderFile.h"

namespace ZELCursorData {
namespace {

void put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void putFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put(out, bits, 4);
}

void putKind(std::vector<uint8_t>& out, const char (&kind)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(kind[i]));
}

// Buffers records and writes them to the file in large pieces; after the
// first failed write it keeps nothing more.
class StreamWriter final : public Writer {
public:
    StreamWriter(std::string path, int fd) : m_path(std::move(path)), m_fd(fd)
    {
        putKind(m_buffer, "ZCDS");
        put(m_buffer, kVersion, 2);
        put(m_buffer, kHeaderSize, 2);
        put(m_buffer, 0, 8);
    }

    ~StreamWriter() override
    {
        drain();
        ::close(m_fd);
    }

    void start() override
    {
        if (m_failed)
            return;
        record("STRT", {});
        m_started = true;
        m_lastImage.clear();
        m_haveImage = false;
    }

    void stop() override
    {
        if (m_failed)
            return;
        if (m_started)
            record("STOP", {});
        m_started = false;
        flush();
    }

    void flush() override
    {
        drain();
        if (!m_failed && ::fdatasync(m_fd) != 0)
            fail(errno);
    }

    void writeCursorImage(TimeStamp const& time, long long cursorId, unsigned visibility, unsigned width,
                          unsigned height, unsigned rowBytes, unsigned long pixelFormat, const void* pixels,
                          float hotSpotX, float hotSpotY) override
    {
        if (m_failed)
            return;
        if (!m_started)
            start(); // an event outside start and stop still belongs to a recording
        const uint64_t imageBytes = uint64_t(height) * rowBytes;
        if (imageBytes > kMaxImageBytes || (imageBytes && !pixels)) {
            report("a cursor image of " + std::to_string(width) + "x" + std::to_string(height) + " is not stored");
            return;
        }
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        const bool same = m_haveImage && m_width == width && m_height == height && m_rowBytes == rowBytes &&
                          m_pixelFormat == uint32_t(pixelFormat) && m_lastImage.size() == imageBytes &&
                          (imageBytes == 0 || std::memcmp(m_lastImage.data(), bytes, imageBytes) == 0);
        std::vector<uint8_t> deflated;
        if (!same) {
            uLongf size = compressBound(uLong(imageBytes));
            deflated.resize(size);
            if (compress2(deflated.data(), &size, bytes, uLong(imageBytes), Z_DEFAULT_COMPRESSION) != Z_OK) {
                report("a cursor image could not be deflated");
                return;
            }
            deflated.resize(size);
            m_lastImage.assign(bytes, bytes + imageBytes);
            m_haveImage = true;
            m_width = width;
            m_height = height;
            m_rowBytes = rowBytes;
            m_pixelFormat = uint32_t(pixelFormat);
        }
        std::vector<uint8_t> body;
        body.reserve(kEventFixedSize + deflated.size());
        put(body, uint64_t(int64_t(time.time())), 8);
        put(body, time.timeScale(), 4);
        put(body, uint64_t(int64_t(cursorId)), 8);
        put(body, visibility, 4);
        putFloat(body, hotSpotX);
        putFloat(body, hotSpotY);
        put(body, width, 4);
        put(body, height, 4);
        put(body, rowBytes, 4);
        put(body, uint32_t(pixelFormat), 4);
        put(body, same ? 0 : 1, 4);
        put(body, deflated.size(), 4);
        body.insert(body.end(), deflated.begin(), deflated.end());
        record("CURS", body);
    }

    bool failed() const override { return m_failed; }

private:
    static constexpr size_t kDrainSize = 64 * 1024;

    void record(const char (&kind)[5], std::vector<uint8_t> const& body)
    {
        putKind(m_buffer, kind);
        put(m_buffer, body.size(), 4);
        m_buffer.insert(m_buffer.end(), body.begin(), body.end());
        if (m_buffer.size() >= kDrainSize)
            drain();
    }

    void drain()
    {
        size_t done = 0;
        while (!m_failed && done < m_buffer.size()) {
            ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(n < 0 ? errno : EIO);
                break;
            }
            done += size_t(n);
        }
        m_buffer.clear();
    }

    void fail(int error)
    {
        m_failed = true;
        report(std::string("writing failed: ") + std::strerror(error) + "; the cursor stream ends here");
    }

    void report(std::string const& what)
    {
        std::fprintf(stderr, "ZELCursorData: %s: %s\n", m_path.c_str(), what.c_str());
    }

    std::string m_path;
    int m_fd;
    std::vector<uint8_t> m_buffer;
    bool m_failed = false;
    bool m_started = false;
    bool m_haveImage = false;
    std::vector<uint8_t> m_lastImage;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_rowBytes = 0;
    uint32_t m_pixelFormat = 0;
};

} // namespace

Writer* CrossPlatformWriter::create(std::string const& path)
{
    int fd = platform::posix::openRegularFileForWriting(path);
    if (fd < 0)
        throw SetupException("Unable to create the cursor data file " + path, errno);
    return new StreamWriter(path, fd);
}

} // namespace ZELCursorData
