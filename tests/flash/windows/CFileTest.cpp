#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "flash/windows/CFile.h"
#include "flash/windows/CRect.h"
#include "flash/windows/WinResults.h"
#include "support/TestSupport.h"

namespace {

bool exists(std::string const& path)
{
    return access(path.c_str(), F_OK) == 0;
}

TEST(CFile, OpenCreatesMissingFilesAndKeepsExistingOnes)
{
    zeltest::TempDir dir;
    const std::string missing = dir.file("new.dat");
    CFile file;
    ASSERT_TRUE(file.Open(CString(missing.c_str()), CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_TRUE(exists(missing)) << "a missing file is made even for reading";
    file.Close();

    const std::string kept = dir.file("kept.dat");
    zeltest::writeFile(kept, "0123456789");
    ASSERT_TRUE(file.Open(CString(kept.c_str()), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 10u);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer), "0123");
    EXPECT_EQ(file.Read(buffer, 16), 6u) << "fewer at the end of the file";
    file.Close();

    ASSERT_TRUE(file.Open(CString(kept.c_str()), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite));
    EXPECT_EQ(file.GetLength(), 0u) << "the create flag empties the file";
}

TEST(CFile, OpenFailsWithoutMakingAnything)
{
    zeltest::TempDir dir;
    CFile file;
    EXPECT_FALSE(file.Open(CString(dir.file("no/such/folder/file.dat").c_str()), CFile::modeCreate | CFile::modeReadWrite));
    EXPECT_FALSE(file.Open(CString(""), CFile::modeCreate | CFile::modeReadWrite));
    EXPECT_FALSE(file.Open(CString(dir.path().c_str()), CFile::modeRead)) << "a folder is not a file";
    EXPECT_EQ(file.Read(nullptr, 0), 0u);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CFile, SeeksLikeTheWindowsClass)
{
    zeltest::TempDir dir;
    const std::string path = dir.file("seek.dat");
    CFile file;
    ASSERT_TRUE(file.Open(CString(path.c_str()), CFile::modeCreate | CFile::modeReadWrite));
    file.Write("abcdefghij", 10);
    EXPECT_EQ(file.GetPosition(), 10u);
    const struct {
        long long offset;
        unsigned from;
        unsigned long long result;
    } cases[] = {
        {3, CFile::begin, 3}, {2, CFile::current, 5}, {0, CFile::end, 10}, {-4, CFile::end, 6},
        {5, 7, 6},            // any other origin: the position stays and is returned
        {-20, CFile::begin, 0}, // before the start: fails
    };
    for (auto c : cases)
        EXPECT_EQ(file.Seek(c.offset, c.from), c.result) << c.offset << " from " << c.from;
    EXPECT_EQ(file.GetPosition(), 6u) << "a failed seek leaves the position";
    char buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer), "ghi");
    EXPECT_FALSE(file.HasWriteError());
}

TEST(CFile, FailedWritesAreRemembered)
{
    zeltest::TempDir dir;
    const std::string path = dir.file("ro.dat");
    zeltest::writeFile(path, "x");
    CFile file;
    file.Write("lost", 4);
    EXPECT_TRUE(file.HasWriteError()) << "no file open";
    ASSERT_TRUE(file.Open(CString(path.c_str()), CFile::modeRead));
    EXPECT_FALSE(file.HasWriteError()) << "a new open starts clean";
    chmod(path.c_str(), 0400);
    file.Close();
    // Opened with as much as the file allows: only reading.
    ASSERT_TRUE(file.Open(CString(path.c_str()), CFile::modeRead));
    file.Write("more", 4);
    if (geteuid() != 0) { // root may write any file
        EXPECT_TRUE(file.HasWriteError());
    }
    file.Close();

    if (exists("/dev/full")) {
        CFile full;
        ASSERT_TRUE(full.Open(CString("/dev/full"), CFile::modeWrite));
        full.Write("data", 4);
        EXPECT_TRUE(full.HasWriteError()) << "a full disk";
    }
}

TEST(CFile, InASharedFolderALinkIsNotFollowed)
{
    zeltest::TempDir dir;
    const std::string shared = dir.file("tmp");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.file("victim");
    zeltest::writeFile(victim, "precious");
    const std::string planted = shared + "/movieVidOnly.swf";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    CFile file;
    EXPECT_FALSE(file.Open(CString(planted.c_str()), CFile::modeCreate | CFile::modeReadWrite));
    EXPECT_EQ(zeltest::readFile(victim), "precious");

    const std::string fresh = shared + "/fresh.swf";
    ASSERT_TRUE(file.Open(CString(fresh.c_str()), CFile::modeCreate | CFile::modeReadWrite));
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CFileException, ThrowErrnoThrows)
{
    EXPECT_THROW(CFileException::ThrowErrno(5), CFileException);
}

TEST(CRect, AreaTestsAndCopies)
{
    const struct { _RECT r; bool empty; } cases[] = {
        {{0, 0, 10, 0}, true}, {{10, 10, 0, 0}, false}, {{0, 0, 1, 1}, false}, {{5, 0, 4, 3}, true}, {{0, 0, 0, 0}, true},
    };
    for (auto c : cases) {
        _RECT r = c.r;
        EXPECT_EQ(IsRectEmpty(&r), c.empty) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        CRect cr(r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(cr.IsRectEmpty(), c.empty);
    }
    _RECT a{1, 2, 3, 4}, b{};
    EXPECT_TRUE(CopyRect(&b, &a));
    EXPECT_EQ(b.right, 3);
    SetRectEmpty(&b);
    EXPECT_EQ(b.left | b.top | b.right | b.bottom, 0);
    CRect c(1, 2, 3, 4), d;
    CRect::CopyRect(&d, &c);
    EXPECT_EQ(d.bottom, 4);
    d.SetEmpty();
    EXPECT_EQ(d.bottom, 0);
    EXPECT_EQ(CSize().cx, 0);
    EXPECT_EQ(CSize(640, 480).cy, 480);
}

TEST(MulDiv, TruncatesTowardZeroWithA64BitProduct)
{
    const struct { int a, b, c, result; } cases[] = {
        {-7, 3, 2, -10}, {7, 3, 2, 10}, {100000, 100000, 100000, 100000}, {2000000000, 3, 4, 1500000000}, {1, 1, 0, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(E_FAIL, int32_t(0x80004005u));
    EXPECT_EQ(S_OK, 0);
}

} // namespace
