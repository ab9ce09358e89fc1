// The cursor-image stream: written by ZELCursorData's writer, read back by
// its reader and by a Python reader that knows only zlib and struct.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cstring>
#include <memory>
#include <sstream>

#include "ZELCapture/ZELException.h"
#include "platform/cursordata/CursorDataReader.h"
#include "platform/cursordata/ZELCursorData.h"
#include "support/TestSupport.h"

using namespace ZELCursorData;

namespace {

const std::string kPythonReader = std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/cursordata.py";

// A w x h BGRA image whose bytes tell `seed`.
std::vector<uint8_t> image(unsigned w, unsigned h, int seed)
{
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(i * 7 + size_t(seed) * 31 + (i >> 5));
    return p;
}

ReadResult readFile(std::string const& path, CursorStream* stream)
{
    std::string bytes = zeltest::readFile(path);
    return readCursorStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), stream);
}

// Python's repr of a float that is exact in binary.
std::string repr(float f)
{
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, double(f)).ptr;
    std::string s(buf, end);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string hex(std::vector<uint8_t> const& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The C++ reader's view in the Python reader's lines.
std::string linesOf(CursorStream const& stream)
{
    std::ostringstream out;
    out << "stream " << stream.version << "\n";
    for (auto const& r : stream.recordings) {
        out << "recording\n";
        for (auto const& e : r.events) {
            char format[16];
            std::snprintf(format, sizeof format, "0x%08x", e.pixelFormat);
            out << "event " << e.time << " " << e.timeScale << " " << e.cursorId << " " << e.visibility << " "
                << repr(e.hotSpotX) << " " << repr(e.hotSpotY) << " " << e.width << " " << e.height << " "
                << e.rowBytes << " " << format << " " << (e.imageStored ? 1 : 0) << " " << hex(e.pixels) << "\n";
        }
        if (r.stopped)
            out << "stop\n";
    }
    return out.str();
}

zeltest::CommandResult python(std::string const& path) { return zeltest::run({"python3", kPythonReader, path}); }

struct Event {
    long long time;
    unsigned scale;
    long long id;
    unsigned visibility;
    int imageSeed;
    unsigned size;
    float hotX, hotY;
};

void write(Writer& w, Event const& e)
{
    auto pixels = image(e.size, e.size, e.imageSeed);
    w.writeCursorImage(TimeStamp(e.time, e.scale), e.id, e.visibility, e.size, e.size, e.size * 4,
                       0x42475241, pixels.data(), e.hotX, e.hotY);
}

TEST(CursorDataStream, EventsComeBackFromBothReadersWithImagesStoredOnlyWhenTheyChange)
{
    zeltest::TempDir dir;
    std::string path = dir.file("cursorImageData.dat");
    const std::vector<std::vector<Event>> recordings = {
        {{0, 10, 7, 255, 1, 32, 3, 27}, {1, 10, 7, 255, 1, 32, 3, 27}, {4, 10, 8, 0, 2, 16, 0.5f, 15.25f},
         {5, 10, 8, 0, 2, 16, 0.5f, 15.25f}, {6, 10, 7, 255, 1, 32, 3, 27}},
        // A new recording stores its first image again, and the clock restarts.
        {{0, 30, 7, 255, 1, 32, 3, 27}, {-1, 30, -5, 255, 1, 32, -2, 40}},
    };
    {
        std::unique_ptr<Writer> w(CrossPlatformWriter::create(path));
        for (auto const& r : recordings) {
            w->start();
            for (auto const& e : r)
                write(*w, e);
            w->stop();
        }
        EXPECT_FALSE(w->failed());
    }
    CursorStream stream;
    ASSERT_EQ(ReadResult::ok, readFile(path, &stream));
    EXPECT_EQ(1u, stream.version);
    ASSERT_EQ(2u, stream.recordings.size());
    const std::vector<std::vector<bool>> stored = {{true, false, true, false, true}, {true, false}};
    for (size_t r = 0; r < recordings.size(); ++r) {
        auto const& got = stream.recordings[r];
        EXPECT_TRUE(got.stopped);
        ASSERT_EQ(recordings[r].size(), got.events.size());
        for (size_t i = 0; i < got.events.size(); ++i) {
            SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(i));
            Event const& want = recordings[r][i];
            CursorEvent const& e = got.events[i];
            EXPECT_EQ(want.time, e.time);
            EXPECT_EQ(want.scale, e.timeScale);
            EXPECT_EQ(want.id, e.cursorId);
            EXPECT_EQ(want.visibility, e.visibility);
            EXPECT_EQ(want.hotX, e.hotSpotX);
            EXPECT_EQ(want.hotY, e.hotSpotY);
            EXPECT_EQ(want.size, e.width);
            EXPECT_EQ(want.size * 4, e.rowBytes);
            EXPECT_EQ(0x42475241u, e.pixelFormat);
            EXPECT_EQ(image(want.size, want.size, want.imageSeed), e.pixels);
            EXPECT_EQ(bool(stored[r][i]), e.imageStored);
        }
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_LT(st.st_size, 4 * 32 * 32 * 4) << "images are deflated and stored once per change";

    auto py = python(path);
    ASSERT_EQ(0, py.exitCode) << py.output;
    EXPECT_EQ(linesOf(stream), py.output);
}

TEST(CursorDataStream, FlushPutsTheEventsInTheFileAndAStreamCutShortKeepsItsWholeRecords)
{
    zeltest::TempDir dir;
    std::string path = dir.file("cursorImageData.dat");
    std::unique_ptr<Writer> w(CrossPlatformWriter::create(path));
    w->start();
    for (int i = 0; i < 3; ++i)
        write(*w, {i, 15, 1, 255, i, 8, 1, 2});
    w->flush();
    CursorStream stream;
    ASSERT_EQ(ReadResult::ok, readFile(path, &stream)) << "everything written is in the file after flush";
    ASSERT_EQ(1u, stream.recordings.size());
    EXPECT_EQ(3u, stream.recordings[0].events.size());
    EXPECT_FALSE(stream.recordings[0].stopped);

    // A crash in the middle of the next record: the three before it stay.
    std::string bytes = zeltest::readFile(path);
    std::string cut = dir.file("cut.dat");
    zeltest::writeFile(cut, bytes + std::string("CURS\x40\x00\x00\x00\x01\x02", 10));
    ASSERT_EQ(ReadResult::truncated, readFile(cut, &stream));
    EXPECT_EQ(3u, stream.recordings.at(0).events.size());
    auto py = python(cut);
    EXPECT_EQ(1, py.exitCode);
    EXPECT_NE(std::string::npos, py.output.find("cut short"));
    w->stop();
}

// The stream's name is fixed ("/tmp/cursorImageData.dat" without a side-file
// folder): an old file is replaced by a private one, and whatever else was
// planted at the name (a link, a FIFO nobody reads, a folder) is refused at
// once and left as it was.
TEST(CursorDataStream, TheFileIsReplacedPrivateAndOnlyWhenItIsARegularFile)
{
    zeltest::TempDir dir;
    std::string path = dir.file("cursorImageData.dat");
    zeltest::writeFile(path, std::string(100000, 'x'));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
    {
        std::unique_ptr<Writer> w(CrossPlatformWriter::create(path));
        w->start();
        w->stop();
    }
    EXPECT_EQ(16u + 8 + 8, zeltest::readFile(path).size()) << "header, STRT, STOP";
    const std::string fresh = dir.file("fresh.dat");
    delete CrossPlatformWriter::create(fresh);
    struct stat info;
    ASSERT_EQ(0, ::stat(fresh.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777) << "a new stream is the user's alone";

    const std::string target = dir.file("target");
    zeltest::writeFile(target, "keep");
    struct Planted {
        const char* what;
        std::function<int(std::string const&)> plant;
    };
    const Planted planted[] = {
        {"link", [&](std::string const& at) { return ::symlink(target.c_str(), at.c_str()); }},
        {"dangling link", [&](std::string const& at) { return ::symlink((target + ".new").c_str(), at.c_str()); }},
        {"fifo", [](std::string const& at) { return ::mkfifo(at.c_str(), 0600); }},
        {"folder", [](std::string const& at) { return ::mkdir(at.c_str(), 0700); }},
    };
    int n = 0;
    for (Planted const& p : planted) {
        const std::string at = dir.file("planted" + std::to_string(n++) + ".dat");
        ASSERT_EQ(0, p.plant(at)) << p.what;
        EXPECT_THROW(delete CrossPlatformWriter::create(at), SetupException) << p.what;
        struct stat left;
        EXPECT_EQ(0, ::lstat(at.c_str(), &left)) << p.what << " is still there";
    }
    EXPECT_EQ("keep", zeltest::readFile(target));
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));
    EXPECT_THROW(delete CrossPlatformWriter::create(dir.file("missing/cursor.dat")), SetupException);
}

TEST(CursorDataStream, AFailingWriteEndsTheStreamWithOneReport)
{
    // Writes past 20 bytes of a file fail (EFBIG) while the limit is set: the
    // header goes in, the events do not. Standard error goes to a pipe
    // meanwhile, which the limit does not touch.
    zeltest::TempDir dir;
    std::unique_ptr<Writer> w(CrossPlatformWriter::create(dir.file("cursorImageData.dat")));
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    std::fflush(stderr);
    const int savedErr = ::dup(2);
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[1]);
    struct rlimit saved;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 20;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    w->start();
    write(*w, {0, 10, 1, 255, 1, 8, 0, 0});
    w->flush();
    const bool failed = w->failed();
    write(*w, {1, 10, 1, 255, 2, 8, 0, 0});
    w->stop();
    w.reset();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    std::string err;
    char chunk[4096];
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        err.append(chunk, size_t(n));
    ::close(pipeFds[0]);
    EXPECT_TRUE(failed);
    EXPECT_NE(std::string::npos, err.find("writing failed")) << err;
    EXPECT_EQ(err.find("writing failed"), err.rfind("writing failed")) << "reported once: " << err;
}

// Damaged streams are refused by both readers, never read past their end.
TEST(CursorDataStream, DamagedStreamsAreRefused)
{
    zeltest::TempDir dir;
    std::string good = dir.file("good.dat");
    {
        std::unique_ptr<Writer> w(CrossPlatformWriter::create(good));
        w->start();
        write(*w, {0, 10, 1, 255, 1, 4, 0, 0});
        write(*w, {1, 10, 1, 255, 1, 4, 0, 0});
        w->stop();
    }
    const std::string bytes = zeltest::readFile(good);
    const size_t first = 16 + 8;                         // the first CURS record
    const size_t second = bytes.size() - 8 - (8 + 56);   // the repeat, before STOP
    auto patched = [&](size_t at, std::string const& with) {
        std::string b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    struct Case {
        const char* what;
        std::string data;
        ReadResult result;
    } cases[] = {
        {"empty", "", ReadResult::notACursorStream},
        {"other magic", patched(0, "ZCDX"), ReadResult::notACursorStream},
        {"later version", patched(4, std::string("\x02\x00", 2)), ReadResult::unsupportedVersion},
        {"header size past the end", patched(6, std::string("\xff\x7f", 2)), ReadResult::corrupt},
        {"body past the end", patched(first + 4, u32(0x7fffffff)), ReadResult::truncated},
        {"deflated size disagrees", patched(first + 8 + 52, u32(3)), ReadResult::corrupt},
        {"image larger than its stream", patched(first + 8 + 36, u32(5)), ReadResult::corrupt},
        {"huge image", patched(first + 8 + 40, u32(0x40000000)), ReadResult::corrupt},
        {"repeat of another size", patched(second + 8 + 32, u32(9)), ReadResult::corrupt},
        {"repeat without a stored image", patched(first + 8 + 48, u32(0)), ReadResult::corrupt},
        {"unknown record", patched(first, "JUNK"), ReadResult::corrupt},
        {"event before a start", patched(16, "CURS"), ReadResult::corrupt},
        {"stop twice", bytes + std::string("STOP\0\0\0\0", 8), ReadResult::corrupt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        CursorStream stream;
        EXPECT_EQ(c.result, readCursorStream(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), &stream));
        std::string path = dir.file("bad.dat");
        zeltest::writeFile(path, c.data);
        EXPECT_EQ(1, python(path).exitCode);
    }
}

} // namespace
