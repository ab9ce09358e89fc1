// The SWF reader: bit records, the tag walk and its refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "flash/reader/SWFParse.h"
#include "flash/FlashTestKit.h"
#include "support/TestSupport.h"

using namespace SWFParse;
using flashtest::RawSWF;

namespace {

std::vector<uint8_t> bytesOf(CMemorySink& sink)
{
    return sink.Bytes();
}

TEST(SWFRecords, RectanglesGoOutWithThirtyOneBitFieldsAndComeBackUnchanged)
{
    zeltest::TempDir dir;
    const SWFRect cases[] = {{0, 12800, 0, 9600}, {-20, 20, -1, 1}, {-(1 << 30), (1 << 30) - 1, 0, 7}};
    for (SWFRect const& rect : cases) {
        CMemorySink sink;
        rect.Write(sink);
        sink.WriteByte(0xAB); // the partial last byte goes out before it
        std::vector<uint8_t> bytes = bytesOf(sink);
        ASSERT_EQ(bytes.size(), 18u) << "129 bits take 17 bytes";
        EXPECT_EQ(bytes[0] >> 3, 31) << "the field size";
        EXPECT_EQ(bytes[17], 0xAB);

        std::string path = dir.file("rect");
        zeltest::writeFile(path, std::string(bytes.begin(), bytes.end()));
        CFileSource source;
        ASSERT_TRUE(source.Open(CString(path.c_str()), CFile::modeRead));
        SWFRect back;
        back.Read(source);
        EXPECT_EQ(back.Xmin, rect.Xmin);
        EXPECT_EQ(back.Xmax, rect.Xmax);
        EXPECT_EQ(back.Ymin, rect.Ymin);
        EXPECT_EQ(back.Ymax, rect.Ymax);
        EXPECT_EQ(source.ReadByte(), 0xAB) << "the rest of the last bit byte is dropped";
    }
}

TEST(SWFRecords, TheHeaderOfAKitMovieReadsAsWritten)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.swf");
    RawSWF("FWS", 640, 480, 0x0A00, 3, 6).showFrame().end().writeTo(path);
    CFileSource source;
    ASSERT_TRUE(source.Open(CString(path.c_str()), CFile::modeRead));
    SWFHeader header;
    header.Read(source);
    EXPECT_EQ(header.signature, kSignatureFWS);
    EXPECT_EQ(header.version, 6);
    EXPECT_EQ(header.fileLength, source.GetLength());
    EXPECT_EQ(header.frameSize.Xmax, 12800);
    EXPECT_EQ(header.frameSize.Ymax, 9600);
    EXPECT_EQ(header.frameRate, 0x0A00);
    EXPECT_EQ(header.frameCount, 3);
    EXPECT_EQ(GetSWFDimensions(CString(path.c_str()), 0).cx, 640);
    EXPECT_EQ(GetSWFDimensions(CString(path.c_str()), 0).cy, 480);
}

struct Walk {
    std::vector<int> tagCodes;
    std::vector<std::pair<int, int>> actions;
};

void onTag(ISWFIterator& in, int code, int length, unsigned long long user)
{
    auto* walk = reinterpret_cast<Walk*>(user);
    walk->tagCodes.push_back(code);
    if (length > 0)
        in.ReadByte(); // a callback may move the cursor: the walk goes on after the tag anyway
}

void onAction(ISWFIterator&, int code, int length, unsigned long long user)
{
    reinterpret_cast<Walk*>(user)->actions.push_back({code, length});
}

TEST(SWFParse, WalksEveryTagAndEveryActionUpToTheEndTag)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.swf");
    RawSWF("FWS", 32, 32)
        .tag(12, flashtest::setStringVariable("a", "b"))
        .tag(2, std::string(70, 'x'))
        .showFrame()
        .tag(12, std::string("\x07\x00", 2), true)
        .showFrame()
        .end()
        .writeTo(path);
    Walk walk;
    ASSERT_EQ(ParseSWF(CString(path.c_str()), 0, onTag, onAction, reinterpret_cast<unsigned long long>(&walk)), 1);
    EXPECT_EQ(walk.tagCodes, (std::vector<int>{12, 2, 1, 12, 1, 0}));
    EXPECT_EQ(walk.actions, (std::vector<std::pair<int, int>>{{0x96, 6}, {0x1D, 0}, {0x07, 0}}));
}

TEST(SWFParse, RefusesMoviesItCannotReadInFull)
{
    zeltest::TempDir dir;
    const std::string good = RawSWF("FWS", 32, 32).tag(2, "shape").showFrame().end().bytes();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"compressed", RawSWF("CWS", 32, 32).showFrame().end().bytes()},
        {"no End tag", RawSWF("FWS", 32, 32).tag(2, "shape").showFrame().bytes()},
        {"cut inside the header", good.substr(0, 10)},
        {"cut inside a tag", good.substr(0, good.size() - 6)},
        {"a tag longer than the file", RawSWF("FWS", 32, 32).cutTag(2, 1000, "short").end().bytes()},
        {"a tag length near 4 GiB", RawSWF("FWS", 32, 32).cutTag(2, 0xFFFFFFF0u, "short").end().bytes()},
        {"a DoAction without its End action", RawSWF("FWS", 32, 32).tag(12, "\x07\x07").end().bytes()},
        {"an action longer than its tag", RawSWF("FWS", 32, 32).tag(12, std::string("\x96\x40\x00\x00", 4)).end().bytes()},
    };
    for (auto const& c : cases) {
        std::string path = dir.file("bad.swf");
        zeltest::writeFile(path, c.bytes);
        Walk walk;
        EXPECT_EQ(ParseSWF(CString(path.c_str()), 0, onTag, onAction, reinterpret_cast<unsigned long long>(&walk)), 0)
            << c.what;
        const bool headerReadable = std::string(c.what) != "compressed" && std::string(c.what) != "cut inside the header";
        EXPECT_EQ(GetSWFDimensions(CString(path.c_str()), 0).cx, headerReadable ? 32 : 0) << c.what;
    }
    std::string missing = dir.file("missing.swf");
    EXPECT_EQ(ParseSWF(CString(missing.c_str()), 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetSWFDimensions(CString(missing.c_str()), 0).cx, 0);
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "reading a missing movie does not make it";
}

} // namespace
