#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/carbon/FileManager.h"
#include "support/TestSupport.h"

namespace {

FSRef refTo(std::string const& path)
{
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
}

OSErr create(FSRef const& folder, std::u16string const& name, FSRef* made = nullptr)
{
    FSRef ignored;
    return FSCreateFileUnicode(&folder, name.size(), reinterpret_cast<const UniChar*>(name.data()), 0, nullptr,
                               made ? made : &ignored, nullptr);
}

TEST(FileManager, CreatesNamedFilesAndRefusesBadNames)
{
    zeltest::TempDir dir;
    FSRef folder = refTo(dir.path());
    FSRef made;
    ASSERT_EQ(create(folder, u"caf\u00E9.swf", &made), noErr);
    uint8_t path[4096];
    ASSERT_EQ(FSRefMakePath(&made, path, sizeof path), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), dir.path() + "/caf\xC3\xA9.swf");
    EXPECT_EQ(FSRefMakePath(&made, path, 4), bdNamErr);
    const struct { std::u16string name; OSErr err; } cases[] = {
        {u"caf\u00E9.swf", dupFNErr}, {u"", bdNamErr}, {u"a/b", bdNamErr}, {u"..", bdNamErr}, {u".", bdNamErr},
    };
    for (auto const& c : cases)
        EXPECT_EQ(create(folder, c.name), c.err);
    FSRef file = refTo(dir.file("caf\xC3\xA9.swf"));
    EXPECT_EQ(create(file, u"inside"), dirNFErr) << "a file is no folder";
    FSRef missing{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>(dir.file("none").c_str()), &missing, nullptr), fnfErr);
    EXPECT_EQ(FSDeleteObject(&made), noErr);
    EXPECT_NE(access(dir.file("caf\xC3\xA9.swf").c_str(), F_OK), 0);
    EXPECT_EQ(FSDeleteObject(&made), fnfErr);
}

TEST(FileManager, ForksReadWriteAndReportTheirLimits)
{
    zeltest::TempDir dir;
    zeltest::writeFile(dir.file("data"), "abcdef");
    FSRef ref = refTo(dir.file("data"));
    FSIORefNum reader = 0, writer = 0;
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &reader), noErr);
    ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &writer), noErr);
    EXPECT_NE(reader, writer);
    const UniChar resource[] = {'R'};
    FSIORefNum none = 1;
    EXPECT_EQ(FSOpenFork(&ref, 1, resource, fsRdPerm, &none), errFSBadForkName);
    EXPECT_EQ(none, 0);

    char buffer[8] = {};
    ByteCount count = 0;
    EXPECT_EQ(FSReadFork(reader, fsFromStart, 4, 8, buffer, &count), eofErr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer), "ef");
    EXPECT_EQ(FSWriteFork(reader, fsAtMark, 0, 1, "x", &count), wrPermErr);
    EXPECT_EQ(FSSetForkPosition(reader, fsFromStart, -1), posErr);

    EXPECT_EQ(FSWriteFork(writer, fsFromLEOF, 0, 3, "ghi", &count), noErr);
    int64_t value = 0;
    EXPECT_EQ(FSGetForkSize(writer, &value), noErr);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(FSSetForkSize(writer, fsFromStart, 2), noErr);
    EXPECT_EQ(FSGetForkPosition(writer, &value), noErr);
    EXPECT_EQ(value, 2) << "the mark follows a shrinking end";
    EXPECT_EQ(FSSetForkSize(reader, fsFromStart, 0), wrPermErr);
    EXPECT_EQ(FSCloseFork(writer), noErr);
    EXPECT_EQ(FSCloseFork(writer), rfNumErr);
    EXPECT_EQ(FSReadFork(writer, fsAtMark, 0, 1, buffer, &count), rfNumErr);
    EXPECT_EQ(FSCloseFork(reader), noErr);
    EXPECT_EQ(zeltest::readFile(dir.file("data")), "ab");

    FSRef folder = refTo(dir.path());
    EXPECT_EQ(FSOpenFork(&folder, 0, nullptr, fsRdPerm, &none), notAFileErr);
}

} // namespace
