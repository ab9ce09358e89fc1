#include "output/audio/WavCaptureHandler.h"

#include <audiofile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <memory>
#include <vector>

#include "ZELCapture/PthreadMutex.h"
#include "ZELCapture/ZELException.h"
#include "core/foundation/ScopeExit.h"
#include "core/foundation/ZELAssert.h"
#include "output/audio/AudioEventInfo.h"

namespace ZELCapture {
namespace {

constexpr double kRate = 44100.0;
constexpr unsigned kFrameBytes = 8; // two interleaved 32-bit floats
constexpr unsigned kChannels = 2;
constexpr double kDefaultLimit = 6057.0;
constexpr double kSyncInterval = 2.0;

AFfilehandle openWav(const char* path, int fd)
{
    AFfilesetup setup = afNewFileSetup();
    afInitFileFormat(setup, AF_FILE_WAVE);
    afInitSampleFormat(setup, AF_DEFAULT_TRACK, AF_SAMPFMT_FLOAT, 32);
    afInitChannels(setup, AF_DEFAULT_TRACK, kChannels);
    afInitByteOrder(setup, AF_DEFAULT_TRACK, AF_BYTEORDER_LITTLEENDIAN);
    afInitRate(setup, AF_DEFAULT_TRACK, kRate);
    AFfilehandle file = path ? afOpenFile(path, "w", setup) : afOpenFD(fd, "w", setup);
    afFreeFileSetup(setup);
    return file;
}

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

bool refuse(std::string const& path, std::string const& why)
{
    std::fprintf(stderr, "WavCaptureHandler::recover: %s: %s\n", path.c_str(), why.c_str());
    return false;
}

} // namespace

class WavCaptureHandlerImpl {
public:
    WavCaptureHandlerImpl(std::string path, double limit)
        : m_path(std::move(path)), m_limit(limit), m_limitFrames(uint64_t(limit * kRate))
    {
    }

    double seconds() const { return double(m_frames.load()) / kRate; }

    void open()
    {
        close();
        m_file = openWav(m_path.c_str(), -1);
        if (m_file == AF_NULL_FILEHANDLE)
            throw SetupException("Unable to create the WAV file " + m_path, errno);
        m_frames = 0;
        m_framesInFile = 0;
        m_carry.clear();
        m_nextFlush = kSyncInterval;
        endHolding();
        m_fullReported = false;
    }

    void close()
    {
        if (m_file != AF_NULL_FILEHANDLE)
            afCloseFile(m_file);
        m_file = AF_NULL_FILEHANDLE;
    }

    // Takes `bytes` more of the input's stream and writes its whole frames;
    // a frame's first bytes wait for the rest in the next event.
    void consume(const unsigned char* data, size_t bytes)
    {
        if (m_file == AF_NULL_FILEHANDLE)
            return; // not recording
        if (!m_carry.empty()) {
            const size_t need = kFrameBytes - m_carry.size();
            if (bytes < need) {
                m_carry.insert(m_carry.end(), data, data + bytes);
                return;
            }
            m_carry.insert(m_carry.end(), data, data + need);
            writeFrames(m_carry.data(), 1);
            m_carry.clear();
            data += need;
            bytes -= need;
        }
        const uint64_t frames = bytes / kFrameBytes;
        writeFrames(data, frames);
        m_carry.assign(data + frames * kFrameBytes, data + bytes);
    }

    // Drops `bytes` of the stream (after the pause point) keeping the frame
    // phase: the next event may begin inside the frame they end in.
    void skip(const unsigned char* data, size_t bytes)
    {
        const size_t keep = (m_carry.size() + bytes) % kFrameBytes;
        if (bytes >= keep)
            m_carry.assign(data + bytes - keep, data + bytes);
        else
            m_carry.insert(m_carry.end(), data, data + bytes);
    }

    // Whole frames: into the file up to the limit, counted in any case.
    void writeFrames(const unsigned char* data, uint64_t frames)
    {
        if (frames == 0)
            return;
        const uint64_t room = m_limitFrames > m_framesInFile ? m_limitFrames - m_framesInFile : 0;
        const uint64_t n = std::min(frames, room);
        if (n > 0) {
            AFframecount done = afWriteFrames(m_file, AF_DEFAULT_TRACK, data, int(n));
            if (done != AFframecount(n))
                throw ZELException("WavCaptureHandler: writing " + m_path + " failed");
            m_framesInFile += n;
        }
        if (n < frames && !m_fullReported) {
            m_fullReported = true;
            std::fprintf(stderr, "WavCaptureHandler: %s holds %g s, its limit: the sound after it is not written\n",
                         m_path.c_str(), m_limit);
        }
        m_frames += frames;
    }

    void warnAtLimit()
    {
        if (m_limitWarningPending && seconds() >= m_limit) {
            std::cout << "%wavLimit" << std::endl;
            m_limitWarningPending = false;
        }
    }

    void syncIfDue()
    {
        const double s = seconds();
        if (m_file == AF_NULL_FILEHANDLE || !(s > m_nextFlush))
            return;
        afSyncFile(m_file);
        while (m_nextFlush < s)
            m_nextFlush += kSyncInterval;
    }

    double pendingSeconds() const
    {
        double total = 0;
        for (auto const& e : m_pending)
            total += double(e->m_bytes / kFrameBytes) / kRate;
        return total;
    }

    // Whatever a write throws, the held-back events go and holding ends.
    void endHolding()
    {
        m_pending.clear();
        m_pausing = false;
    }

    int m_inputCount = 0;
    AFfilehandle m_file = AF_NULL_FILEHANDLE;
    std::string m_path;
    std::atomic<uint64_t> m_frames{0}; // frames recorded: in the file, or past the limit
    mutable PthreadMutex m_mutex;
    bool m_pausing = false;
    std::list<std::unique_ptr<AudioEventInfo>> m_pending;
    double m_limit;
    bool m_limitWarningPending = true;
    double m_nextFlush = kSyncInterval;
    uint64_t m_limitFrames;
    uint64_t m_framesInFile = 0;
    bool m_fullReported = false;
    std::vector<unsigned char> m_carry; // the first bytes of a frame, at most 7
};

WavCaptureHandler::WavCaptureHandler(const std::string& path) : WavCaptureHandler(path, kDefaultLimit) {}

WavCaptureHandler::WavCaptureHandler(const std::string& path, double limitSeconds)
    : m_pimpl(std::make_unique<WavCaptureHandlerImpl>(path, limitSeconds))
{
}

WavCaptureHandler::~WavCaptureHandler() { m_pimpl->close(); }

void WavCaptureHandler::startCapture()
{
    PthreadMutex::Lock g(m_pimpl->m_mutex);
    if (m_pimpl->m_inputCount == 0)
        return;
    m_pimpl->open();
}

void WavCaptureHandler::stopCapture()
{
    PthreadMutex::Lock g(m_pimpl->m_mutex);
    if (m_pimpl->m_inputCount != 0)
        m_pimpl->close();
}

double WavCaptureHandler::pausingCapture(double)
{
    PthreadMutex::Lock g(m_pimpl->m_mutex);
    m_pimpl->m_pausing = true;
    return m_pimpl->seconds();
}

void WavCaptureHandler::pauseCapture(double pausePoint)
{
    WavCaptureHandlerImpl& m = *m_pimpl;
    PthreadMutex::Lock g(m.m_mutex);
    {
        ScopeExit end([&m] { m.endHolding(); });
        for (auto const& e : m.m_pending) {
            if (!(pausePoint > m.seconds())) {
                m.skip(e->m_samples, e->m_bytes);
                continue;
            }
            const uint64_t frames = (m.m_carry.size() + e->m_bytes) / kFrameBytes;
            size_t keep = e->m_bytes;
            if (m.seconds() + double(frames) / kRate > pausePoint) {
                // Cut at the last whole frame before the pause point, never after it.
                const uint64_t cutFrames = uint64_t((pausePoint - m.seconds()) * kRate);
                if (cutFrames == 0) { // less than a frame to the pause point: nothing of it is written
                    m.skip(e->m_samples, e->m_bytes);
                    continue;
                }
                const uint64_t cutBytes = cutFrames * kFrameBytes;
                keep = cutBytes > m.m_carry.size() ? size_t(cutBytes - m.m_carry.size()) : 0;
                keep = std::min(keep, size_t(e->m_bytes));
            }
            std::cerr << "---catching up wav" << std::endl;
            m.consume(e->m_samples, keep);
            m.skip(e->m_samples + keep, e->m_bytes - keep);
            m.syncIfDue();
        }
    }
    std::cerr << "num wav seconds:" << m.seconds() << std::endl;
}

void WavCaptureHandler::unpauseCapture()
{
    WavCaptureHandlerImpl& m = *m_pimpl;
    PthreadMutex::Lock g(m.m_mutex);
    if (!m.m_pausing)
        return;
    ScopeExit end([&m] { m.endHolding(); });
    for (auto const& e : m.m_pending) {
        m.consume(e->m_samples, e->m_bytes);
        m.warnAtLimit();
        m.syncIfDue();
    }
}

double WavCaptureHandler::maxSecondsRecorded() const { return m_pimpl->seconds(); }

double WavCaptureHandler::minSecondsRecorded() const
{
    PthreadMutex::Lock g(m_pimpl->m_mutex);
    return m_pimpl->seconds();
}

double WavCaptureHandler::pauseBufferLength()
{
    PthreadMutex::Lock g(m_pimpl->m_mutex);
    return m_pimpl->pendingSeconds();
}

void WavCaptureHandler::addInput(AudioInput*)
{
    PthreadMutex::Lock g(m_pimpl->m_mutex);
    if (m_pimpl->m_inputCount != 0)
        throw ZELException("WavCaptureHandler writes one input: a second one was added");
    m_pimpl->m_inputCount = 1;
}

void WavCaptureHandler::audioEvent(AudioInput* input, short* samples, unsigned int bytes,
                                   SoundDescription** description)
{
    WavCaptureHandlerImpl& m = *m_pimpl;
    PthreadMutex::Lock g(m.m_mutex);
    if (m.m_pausing) {
        m.m_pending.push_back(std::make_unique<AudioEventInfo>(input, samples, bytes, description));
        return;
    }
    m.consume(reinterpret_cast<const unsigned char*>(samples), bytes);
    m.warnAtLimit();
    m.syncIfDue();
}

void WavCaptureHandler::audioEvent(AudioInput*, short*, unsigned int, int32_t*, int32_t, int32_t,
                                   SoundDescription**)
{
    ZEL_ASSERT(false);
}

bool WavCaptureHandler::recover(std::string const& path)
{
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return refuse(path, std::strerror(errno));
    std::unique_ptr<int, void (*)(int*)> closeIn(&in, [](int* fd) { ::close(*fd); });
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(path, "not a regular file");
    const uint64_t fileSize = uint64_t(st.st_size);

    // The chunks before the sound: 'fmt ' must state this handler's format.
    unsigned char head[12];
    if (::pread(in, head, 12, 0) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return refuse(path, "not a WAVE file");
    uint64_t at = 12;
    bool formatSeen = false;
    uint64_t dataStart = 0;
    while (at + 8 <= fileSize) {
        unsigned char chunk[8];
        if (::pread(in, chunk, 8, off_t(at)) != 8)
            return refuse(path, "unreadable");
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            dataStart = at + 8;
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || at + 8 + 16 > fileSize || ::pread(in, fmt, 16, off_t(at + 8)) != 16)
                return refuse(path, "a broken format chunk");
            const uint16_t tag = le16(fmt);
            if ((tag != 3 && tag != 0xFFFE) || le16(fmt + 2) != kChannels || le32(fmt + 4) != uint32_t(kRate) ||
                le16(fmt + 14) != 32)
                return refuse(path, "not 32-bit float stereo at 44100 Hz");
            formatSeen = true;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    if (!formatSeen || dataStart == 0)
        return refuse(path, "no sound data");
    const uint64_t frames = (fileSize - dataStart) / kFrameBytes;

    // A new file beside it, written by audiofile, then moved over it.
    std::string temporary = path + ".recovering-XXXXXX";
    int out = ::mkstemp(temporary.data());
    if (out < 0)
        return refuse(path, std::string("no temporary file: ") + std::strerror(errno));
    AFfilehandle file = openWav(nullptr, out);
    if (file == AF_NULL_FILEHANDLE) {
        ::close(out);
        ::unlink(temporary.c_str());
        return refuse(path, "audiofile could not write the new file");
    }
    constexpr uint64_t kChunkFrames = 65536;
    std::vector<unsigned char> buffer(kChunkFrames * kFrameBytes);
    bool ok = true;
    for (uint64_t done = 0; ok && done < frames;) {
        const uint64_t n = std::min(kChunkFrames, frames - done);
        const size_t bytes = size_t(n * kFrameBytes);
        ok = ::pread(in, buffer.data(), bytes, off_t(dataStart + done * kFrameBytes)) == ssize_t(bytes) &&
             afWriteFrames(file, AF_DEFAULT_TRACK, buffer.data(), int(n)) == AFframecount(n);
        done += n;
    }
    ok = afCloseFile(file) == 0 && ok; // closes `out` too
    ok = ok && ::chmod(temporary.c_str(), st.st_mode & 07777) == 0;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return refuse(path, "the new file could not be written");
    }
    return true;
}

} // namespace ZELCapture
