#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/sidefiles/SideFileReader.h"
#include "core/sidefiles/BinaryIO.h"
#include "core/sidefiles/BinaryWriter.h"
#include "core/foundation/Buffer.h"
#include "core/screen/DirtyRectArray.h"
#include "core/foundation/RingRWArray.h"
#include "platform/corefoundation/CFTime.h"
#include "support/TestSupport.h"

using namespace ZELCapture;

namespace {

struct Source {}; // the writers ignore their input

class ClockScope {
public:
    ClockScope() { platform::corefoundation::setClock(&clock); }
    ~ClockScope() { platform::corefoundation::setClock(nullptr); }
    platform::corefoundation::ManualClock clock{1000.0};
};

// Little-endian bytes of fields, built independently of the encoders.
class Bytes {
public:
    template <class F>
    Bytes& add(F field)
    {
        char raw[sizeof(F)];
        std::memcpy(raw, &field, sizeof(F));
        m_bytes.append(raw, sizeof(F));
        return *this;
    }
    Bytes& text(std::string const& s)
    {
        m_bytes += s;
        return *this;
    }
    std::string const& str() const { return m_bytes; }

private:
    std::string m_bytes;
};

std::string header(double start)
{
    return Bytes().text(std::string("bnfh\0\0\0\0", 8)).add(int32_t(1)).add(start).str();
}

// Writes one side file holding `values` at times 1001, 1002, ...
template <class T>
void writeSamples(std::string const& path, std::vector<T> const& values)
{
    auto* writer = new BinaryWriter<Source, T>(path);
    writer->retain();
    writer->startCapture();
    for (size_t i = 0; i < values.size(); ++i) {
        auto* sample = new Buffer<T>;
        sample->retain();
        sample->m_value = values[i];
        sample->m_time = 1001.0 + double(i);
        sample->m_lock.unlockFromCapture();
        writer->event(nullptr, sample);
        sample->release();
    }
    writer->stopCapture();
    writer->release();
}

template <class T>
std::string writeFile(std::string const& path, std::vector<T> const& values)
{
    writeSamples(path, values);
    return zeltest::readFile(path);
}

CGRect rect(float x, float y, float w, float h) { return CGRectMake(x, y, w, h); }

} // namespace

TEST(SideFile, HeaderAndRecordsMatchTheLayoutByteForByte)
{
    ClockScope scope;
    zeltest::TempDir dir;
    const std::string head = header(1000.0);

    EXPECT_EQ(writeFile<int>(dir.file("empty.dat"), {}), head);
    EXPECT_EQ(head.size(), 20u);

    EXPECT_EQ(writeFile<int>(dir.file("int.dat"), {-7}), head + Bytes().add(1001.0).add(int32_t(-7)).str());
    EXPECT_EQ(writeFile<CGPoint>(dir.file("point.dat"), {CGPointMake(1.5f, -2.0f)}),
              head + Bytes().add(1001.0).add(1.5f).add(-2.0f).str());
    EXPECT_EQ(writeFile<CGRect>(dir.file("rect.dat"), {rect(1, 2, 3, 4)}),
              head + Bytes().add(1001.0).add(1.0f).add(2.0f).add(3.0f).add(4.0f).str());
    CGRect two[] = {rect(0, 0, 8, 8), rect(10, 20, 30, 40)};
    EXPECT_EQ(writeFile<DirtyRectArray>(dir.file("rects.dat"), {DirtyRectArray(), DirtyRectArray(2, two)}),
              head + Bytes().add(1001.0).add(uint32_t(0)).add(1002.0).add(uint32_t(2)).add(0.0f).add(0.0f)
                         .add(8.0f).add(8.0f).add(10.0f).add(20.0f).add(30.0f).add(40.0f).str());
    std::string strings = writeFile<std::string>(dir.file("text.dat"), {"", "abc"});
    EXPECT_EQ(strings, head + Bytes().add(1001.0).add(uint32_t(0)).add(1002.0).add(uint32_t(3)).text("abc").str());
    EXPECT_EQ(strings.size(), 20u + 12u + 15u);
}

TEST(SideFile, TheIndependentReaderDecodesEveryRecordType)
{
    ClockScope scope;
    zeltest::TempDir dir;
    CGRect two[] = {rect(0, 0, 8, 8), rect(10.5f, 20, 30, 40)};
    writeFile<int>(dir.file("cursoraction.dat"), {256, 3});
    writeFile<CGPoint>(dir.file("cursorlocation.dat"), {CGPointMake(640.5f, 360.25f)});
    writeFile<CGRect>(dir.file("frontmost.dat"), {rect(5, 6, 700, 500)});
    writeFile<DirtyRectArray>(dir.file("dirtyrect.dat"), {DirtyRectArray(2, two)});
    writeFile<std::string>(dir.file("slideTitles.dat"), {"Intro", ""});

    struct Case {
        const char* kind;
        const char* file;
        std::vector<std::vector<double>> records;
    };
    const Case cases[] = {
        {"int", "cursoraction.dat", {{1001, 256}, {1002, 3}}},
        {"point", "cursorlocation.dat", {{1001, 640.5, 360.25}}},
        {"rect", "frontmost.dat", {{1001, 5, 6, 700, 500}}},
        {"dirtyrects", "dirtyrect.dat", {{1001, 2, 0, 0, 8, 8, 10.5, 20, 30, 40}}},
        {"string", "slideTitles.dat", {{1001}, {1002}}},
    };
    for (Case const& c : cases) {
        zeltest::SideFileContents file = zeltest::readSideFile(c.kind, dir.file(c.file));
        ASSERT_TRUE(file.ok) << c.kind << ": " << file.output;
        EXPECT_EQ(file.magic, "bnfh");
        EXPECT_EQ(file.version, 1);
        EXPECT_EQ(file.start, 1000.0);
        EXPECT_EQ(file.records, c.records) << c.kind;
    }
    EXPECT_EQ(zeltest::readSideFile("string", dir.file("slideTitles.dat")).strings,
              (std::vector<std::string>{"\"Intro\"", "\"\""}));
}

TEST(SideFile, FieldDecodersReadTheWritersOutputBack)
{
    std::stringstream stream;
    CGRect rects[] = {rect(1, 2, 3, 4), rect(-5, 6.5f, 7, 8)};
    binaryWrite<int>(-42, &stream);
    binaryWrite<CGPoint>(CGPointMake(3.25f, -1), &stream);
    binaryWrite<CGRect>(rect(9, 8, 7, 6), &stream);
    binaryWrite<DirtyRectArray>(DirtyRectArray(2, rects), &stream);
    binaryWrite<std::string>("hello", &stream);

    int i = 0;
    CGPoint p{};
    CGRect r{};
    DirtyRectArray a;
    std::string s = "say ";
    binaryRead(stream, &i);
    binaryRead(stream, &p);
    binaryRead(stream, &r);
    binaryRead(stream, &a);
    binaryRead(stream, &s);
    ASSERT_TRUE(stream);
    EXPECT_EQ(i, -42);
    EXPECT_EQ(p.x, 3.25f);
    EXPECT_EQ(p.y, -1.0f);
    EXPECT_EQ(r.size.height, 6.0f);
    ASSERT_EQ(a.count, 2u);
    EXPECT_EQ(a.rects[1].origin.y, 6.5f);
    EXPECT_EQ(s, "say hello"); // appended, not replaced
    char extra;
    EXPECT_FALSE(stream.read(&extra, 1));
}

TEST(SideFile, TruncatedAndCorruptDataIsRejectedWithoutACrash)
{
    ClockScope scope;
    zeltest::TempDir dir;
    const std::string head = header(1000.0);

    // A string whose stated length is far beyond the data.
    std::string corrupt = head + Bytes().add(1001.0).add(uint32_t(0xFFFFFFFF)).text("abc").str();
    zeltest::writeFile(dir.file("corrupt.dat"), corrupt);
    std::istringstream stream(corrupt.substr(28));
    std::string s;
    binaryRead(stream, &s);
    EXPECT_EQ(s, "abc");
    EXPECT_LT(s.capacity(), 100000u);
    EXPECT_FALSE(stream);
    zeltest::SideFileContents byPython = zeltest::readSideFile("string", dir.file("corrupt.dat"));
    EXPECT_FALSE(byPython.ok);
    EXPECT_NE(byPython.output.find("runs past the end"), std::string::npos) << byPython.output;

    // A record cut short.
    std::string truncated = head + Bytes().add(1001.0).add(1.0f).str();
    zeltest::writeFile(dir.file("truncated.dat"), truncated);
    EXPECT_FALSE(zeltest::readSideFile("point", dir.file("truncated.dat")).ok);
    std::istringstream shortStream(truncated.substr(28));
    CGPoint p{7, 7};
    binaryRead(shortStream, &p);
    EXPECT_FALSE(shortStream);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 7.0f); // nothing made up from bytes that were not there

    std::istringstream empty("");
    int i = 5;
    binaryRead(empty, &i);
    EXPECT_EQ(i, 5);
    std::istringstream emptyString("");
    binaryRead(emptyString, &s);
    EXPECT_EQ(s, "abc");
}

TEST(SideFile, RectangleCountsOutsideTheLimitAreReportedAsCorrupt)
{
    struct Case {
        int32_t count;
        bool read;
    };
    const Case cases[] = {{1000, true}, {1001, false}, {-1, false}, {0, true}};
    for (Case const& c : cases) {
        Bytes bytes;
        bytes.add(c.count);
        for (int i = 0; i < std::max(c.count, 0) && c.count <= 1000; ++i)
            bytes.add(float(i)).add(1.0f).add(2.0f).add(3.0f);
        std::istringstream stream(bytes.str());
        CGRect one = rect(1, 1, 1, 1);
        DirtyRectArray array(1, &one);
        testing::internal::CaptureStdout();
        binaryRead(stream, &array);
        std::string printed = testing::internal::GetCapturedStdout();
        if (c.read) {
            EXPECT_EQ(array.count, uint32_t(c.count));
            EXPECT_TRUE(printed.empty());
            if (c.count == 1000) {
                EXPECT_EQ(array.rects[999].origin.x, 999.0f);
            }
        } else {
            EXPECT_EQ(printed, "BinaryReader - file says there are " + std::to_string(c.count) +
                                   " rects, so it's probably corrupt. Skipping this set of data ...\n");
            ASSERT_EQ(array.count, 1u);
            EXPECT_EQ(array.rects[0].origin.x, 1.0f);
        }
    }
}

TEST(SideFile, MoreThanAThousandRectanglesAreMergedSoTheRecordStaysReadable)
{
    ClockScope scope;
    zeltest::TempDir dir;
    std::vector<CGRect> many;
    for (int i = 0; i < 2500; ++i)
        many.push_back(rect(float(i % 50) * 10, float(i / 50) * 10, 10, 10));
    writeFile<DirtyRectArray>(dir.file("dirtyrect.dat"), {DirtyRectArray(unsigned(many.size()), many.data()),
                                                          DirtyRectArray(1, many.data())});
    zeltest::SideFileContents file = zeltest::readSideFile("dirtyrects", dir.file("dirtyrect.dat"));
    ASSERT_TRUE(file.ok) << file.output;
    ASSERT_EQ(file.records.size(), 2u); // the reader kept its place for the next record
    std::vector<double> const& merged = file.records[0];
    const size_t count = size_t(merged[1]);
    EXPECT_LE(count, 1000u);
    EXPECT_GT(count, 0u);
    // Every original rectangle lies inside one of the merged ones.
    for (CGRect const& r : many) {
        bool covered = false;
        for (size_t k = 0; k < count && !covered; ++k) {
            double x = merged[2 + 4 * k], y = merged[3 + 4 * k], w = merged[4 + 4 * k], h = merged[5 + 4 * k];
            covered = r.origin.x >= x && r.origin.y >= y && r.origin.x + r.size.width <= x + w &&
                      r.origin.y + r.size.height <= y + h;
        }
        ASSERT_TRUE(covered) << r.origin.x << "," << r.origin.y;
    }
    EXPECT_EQ(file.records[1], (std::vector<double>{1002, 1, 0, 0, 10, 10}));
}

TEST(SideFile, DirtyRectArrayCopiesOwnTheirRectangles)
{
    CGRect rects[] = {rect(1, 2, 3, 4), rect(5, 6, 7, 8)};
    DirtyRectArray original(2, rects);
    DirtyRectArray copy(original);
    ASSERT_NE(copy.rects, original.rects);
    EXPECT_EQ(copy.rects[1].origin.x, 5.0f);

    DirtyRectArray assigned;
    assigned = original;
    assigned = assigned; // self-assignment keeps the rectangles
    ASSERT_EQ(assigned.count, 2u);
    EXPECT_EQ(assigned.rects[0].size.height, 4.0f);
    DirtyRectArray emptied(2, rects);
    emptied = DirtyRectArray();
    EXPECT_EQ(emptied.count, 0u);
    EXPECT_EQ(emptied.rects, nullptr);

    original.rects[0].origin.x = 99;
    EXPECT_EQ(copy.rects[0].origin.x, 1.0f);
    EXPECT_EQ(assigned.rects[0].origin.x, 1.0f);

    copy.resize(3);
    EXPECT_EQ(copy.count, 3u);
    copy.resize(0);
    EXPECT_EQ(copy.rects, nullptr);
}

TEST(SideFile, HostHelpers)
{
    CGRect r = rect(10, 20, 30, 40);
    offsetBuffer(r, CGPointMake(5, -5));
    EXPECT_EQ(r.origin.x, 15.0f);
    EXPECT_EQ(r.origin.y, 15.0f);
    EXPECT_EQ(r.size.width, 30.0f);
    CGRect rects[] = {rect(0, 0, 1, 1), rect(2, 2, 1, 1)};
    DirtyRectArray array(2, rects);
    offsetBuffer(array, CGPointMake(1, 2));
    EXPECT_EQ(array.rects[1].origin.x, 3.0f);
    EXPECT_EQ(array.rects[1].origin.y, 4.0f);
    CGPoint p = CGPointMake(1, 1);
    offsetBuffer(p, CGPointMake(-1, 0.5f));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1.5f);

    std::ostringstream out;
    out << CGPointMake(1.5f, 2);
    EXPECT_EQ(out.str(), "1.5 2");
    std::istringstream in("3.25 -4");
    CGPoint read{};
    in >> read;
    EXPECT_EQ(read.x, 3.25f);
    EXPECT_EQ(read.y, -4.0f);
}

TEST(SideFile, ALinkPlantedAtTheNameIsNotFollowed)
{
    ClockScope scope;
    zeltest::TempDir dir;
    const std::string target = dir.file("precious.txt");
    zeltest::writeFile(target, "keep me");
    const std::string path = dir.file("cursorlocation.dat");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    testing::internal::CaptureStderr();
    writeSamples<CGPoint>(path, {CGPointMake(1, 2)});
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zeltest::readFile(target), "keep me");
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
}

TEST(SideFile, OnlyARegularFileOfOursIsWritten)
{
    ClockScope scope;
    zeltest::TempDir dir;
    const std::string fifo = dir.file("frontmost.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("dirtyrect.dat");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (std::string const& path : {fifo, folder, dir.file("missing/x.dat")}) {
        testing::internal::CaptureStderr();
        writeSamples<int>(path, {1}); // must neither hang nor crash
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("cannot write side file " + path), std::string::npos) << said;
    }

    // A new file is its owner's alone; an old one is truncated and rewritten.
    const std::string fresh = dir.file("cursoraction.dat");
    zeltest::writeFile(fresh, std::string(500, 'x'));
    chmod(fresh.c_str(), 0600);
    std::string written = writeFile<int>(fresh, {3});
    EXPECT_EQ(written.size(), 32u);
    const std::string created = dir.file("created.dat");
    writeFile<int>(created, {});
    struct stat info;
    ASSERT_EQ(stat(created.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SideFile, FlushEveryRecordPutsEachRecordOnDiskAtOnce)
{
    ClockScope scope;
    zeltest::TempDir dir;
    const std::string path = dir.file("cursoraction.dat");
    BinaryWriter<Source, int> writer(path);
    writer.m_flushEveryRecord = true;
    writer.retain();
    writer.startCapture();
    Buffer<int> sample;
    sample.m_value = 9;
    sample.m_time = 1001;
    sample.m_lock.unlockFromCapture();
    writer.event(nullptr, &sample);
    EXPECT_EQ(zeltest::readFile(path).size(), 32u);
    EXPECT_EQ(writer.pausingCapture(12), 0.0);
    EXPECT_EQ(writer.maxSecondsRecorded() + writer.minSecondsRecorded() + writer.pauseBufferLength(), 0.0);
    writer.stopCapture();
}

TEST(RingRWArray, SlotsAreVisitedInTurn)
{
    RingRWArray<Buffer<int>> ring(2);
    Buffer<int>* a = new Buffer<int>;
    Buffer<int>* b = new Buffer<int>;
    ring.setAt(0, a);
    ring.setAt(1, b);
    EXPECT_EQ(ring.size(), 2);
    EXPECT_EQ(ring.at(1), b);
    EXPECT_EQ(ring.nextWrite(), a);
    EXPECT_EQ(ring.nextWrite(), b);
    EXPECT_EQ(ring.nextWrite(), a);
    EXPECT_EQ(ring.currentRead(), a);
    EXPECT_EQ(ring.currentRead(), a);
    ring.stepRead();
    EXPECT_EQ(ring.currentRead(), b);
    EXPECT_EQ(a->m_value, 0);
    EXPECT_EQ(a->m_time, 0.0);
}

TEST(RingRWArray, TheTakingSideWaitsWhenTwoAhead)
{
    RingRWArray<Buffer<int>> ring(2);
    ring.setAt(0, new Buffer<int>);
    ring.setAt(1, new Buffer<int>);
    for (int v : {1, 2}) {
        Buffer<int>* slot = ring.beginCapture();
        slot->m_value = v;
        ring.endCapture(slot);
    }
    std::atomic<bool> third{false};
    std::thread taker([&] {
        Buffer<int>* slot = ring.beginCapture();
        slot->m_value = 3;
        third = true;
        ring.endCapture(slot);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third) << "the oldest sample was overwritten before it was written";
    std::vector<int> written;
    for (int i = 0; i < 3; ++i) {
        Buffer<int>* slot = ring.beginWrite();
        ASSERT_NE(slot, nullptr);
        written.push_back(slot->m_value);
        ring.skipWrite(slot);
    }
    taker.join();
    EXPECT_EQ(written, (std::vector<int>{1, 2, 3}));
}

TEST(RingRWArray, FlushWritesWhatWasTakenThenReleasesTheWriter)
{
    RingRWArray<Buffer<int>> ring(2);
    ring.setAt(0, new Buffer<int>);
    ring.setAt(1, new Buffer<int>);
    std::vector<int> written;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            if (Buffer<int>* slot = ring.beginWrite()) {
                written.push_back(slot->m_value);
                ring.skipWrite(slot);
            }
        }
    });
    int next = 1;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i) {
            Buffer<int>* slot = ring.beginCapture();
            slot->m_value = next++;
            ring.endCapture(slot);
        }
        ring.flush(); // returns once all five are written; the writer must not hang
        EXPECT_EQ(int(written.size()), next - 1);
    }
    stop = true;
    writer.join();
    std::vector<int> expected;
    for (int v = 1; v < next; ++v)
        expected.push_back(v);
    EXPECT_EQ(written, expected); // each once, in order, also after the flushes
    EXPECT_EQ(ring.beginWrite(), nullptr);
}
