// What a crash or a full disk leaves behind: a recovery file whose every
// record points at bytes that exist and hold what was written, and from
// which a playable movie can be rebuilt.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "QTTestMovie.h"
#include "ZELCapture/ZELException.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"

using namespace qttest;

namespace {

constexpr long long kDuration = 2000;

size_t sampleSize(int n, size_t base) { return base + size_t(n % 50) * (base / 10); }

// Records samples numbered 0, 1, ... until the process ends; a byte on
// `progress` after each one.
[[noreturn]] void recordForever(std::string const& path, std::string const& recovery, int progress, size_t base)
{
    WriterHolder w(path, true, recovery);
    QTICMVideoTrack* track = w.addPrecompressedTrack();
    ImageDescription** desc = nullptr;
    ZELCapture::ImageDescriptionUtil::makeImageDescription(kWidth, kHeight, 4, 1, 32, FOUR_CHAR_CODE("KARV"), &desc);
    w->start();
    for (int n = 0;; ++n) {
        auto s = karvSample(n, sampleSize(n, base));
        try {
            track->writeSample(s.data(), long(s.size()), kDuration, desc, n % 10 ? 1 : 0, 0);
        } catch (ZELException const& e) {
            std::string what = e.what();
            _exit(what.find("Error writing recovery file") != std::string::npos ? 20
                  : what.find("AddMediaSample2") != std::string::npos      ? 21
                                                                           : 22);
        }
        if (progress >= 0 && write(progress, "x", 1) != 1)
            _exit(3);
        usleep(2000);
    }
}

// Every whole sample record names bytes of the movie that hold its sample.
size_t checkRecordsAgainstMovie(std::string const& recovery, std::string const& movie, size_t base)
{
    auto rcv = zeltest::readRecoveryFile(recovery);
    EXPECT_TRUE(rcv.valid);
    size_t samples = 0;
    for (auto const& r : rcv.records) {
        if (r.label != "QTVS")
            continue;
        int n = int(r.decodeTime / kDuration);
        EXPECT_EQ(uint32_t(n) * kDuration, r.decodeTime);
        EXPECT_EQ(sampleSize(n, base), r.size);
        EXPECT_LE(size_t(r.offset) + r.size, movie.size()) << "record " << n << " points past the file";
        if (size_t(r.offset) + r.size > movie.size())
            break;
        auto expected = karvSample(n, r.size);
        EXPECT_EQ(std::string(expected.begin(), expected.end()), movie.substr(size_t(r.offset), r.size))
            << "sample " << n;
        EXPECT_EQ(n % 10 ? 1u : 0u, r.flags);
        ++samples;
    }
    return samples;
}

TEST(CrashRecovery, AKilledRecordingLeavesRecordsOfWhatIsOnDiskAndTheMovieCanBeRebuilt)
{
    zeltest::TempDir dir;
    std::string path = dir.file("screen.mov"), recovery = dir.file("screen.bif");
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        recordForever(path, recovery, fds[1], 100);
    }
    close(fds[1]);
    char buffer[64];
    size_t seen = 0;
    while (seen < 300) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "the recording child ended early";
        seen += size_t(n);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::string movie = zeltest::readFile(path);
    size_t samples = checkRecordsAgainstMovie(recovery, movie, 100);
    // At least the stream's own buffer-full writes reached the file.
    EXPECT_GE(samples, 50u);
    // And more: a record is in the file as soon as its sample is, whenever
    // the next flush to the disk would have come.
    EXPECT_GE(samples, seen) << "every sample the child reported written has its record";

    std::string rebuilt = dir.file("rebuilt.mov");
    auto r = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/rebuild_movie.py", path,
                           recovery, rebuilt});
    ASSERT_EQ(0, r.exitCode) << r.output;
    auto packets = zeltest::probePackets(rebuilt, true);
    ASSERT_EQ(samples, packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        auto expected = karvSample(int(i), sampleSize(int(i), 100));
        EXPECT_EQ(std::string(expected.begin(), expected.end()), packets[i].data) << i;
        EXPECT_EQ(int64_t(i) * kDuration, packets[i].dts);
        EXPECT_EQ(i % 10 == 0, packets[i].key);
    }
    EXPECT_EQ("KARV", zeltest::probeStreams(rebuilt).at(0)["codec_tag_string"]);

    // The same movie with its media data running past 4 GiB (a hole after the
    // samples): the rebuild gives it a 64-bit media header and finds every
    // sample where it was.
    std::string big = dir.file("big.mov"), bigRebuilt = dir.file("big-rebuilt.mov");
    std::filesystem::copy_file(path, big);
    std::filesystem::resize_file(big, (uintmax_t(5) << 30) + 7);
    r = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/rebuild_movie.py", big, recovery,
                      bigRebuilt});
    ASSERT_EQ(0, r.exitCode) << r.output;
    auto bigPackets = zeltest::probePackets(bigRebuilt, true);
    ASSERT_EQ(samples, bigPackets.size());
    for (size_t i = 0; i < bigPackets.size(); ++i)
        EXPECT_EQ(packets[i].data, bigPackets[i].data) << i;
}

TEST(RebuildTool, WithoutItsThreeArgumentsItPrintsItsUsage)
{
    auto r = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/rebuild_movie.py"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("usage: rebuild_movie.py TRUNCATED.mov RECOVERY.bif OUT.mov"))
        << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("Traceback")) << r.output;
}

struct FullDiskCase {
    const char* name;
    size_t sampleBase; // big samples fill the movie first, tiny ones the recovery file
    int exitCode;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, TheFailureIsReportedAndTheRecoveryFileHoldsOnlyWholeRecords)
{
    FullDiskCase c = GetParam();
    zeltest::TempDir dir;
    std::string path = dir.file("screen.mov"), recovery = dir.file("screen.bif");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{20000, 20000}; // every file of the child stops at 20000 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
        recordForever(path, recovery, -1, c.sampleBase);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(c.exitCode, WEXITSTATUS(status));
    auto rcv = zeltest::readRecoveryFile(recovery);
    EXPECT_FALSE(rcv.cutShort);
    EXPECT_GE(checkRecordsAgainstMovie(recovery, zeltest::readFile(path), c.sampleBase), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, FullDisk,
                         ::testing::Values(FullDiskCase{"MovieFull", 400, 21}, FullDiskCase{"RecoveryFull", 1, 20}),
                         [](auto const& info) { return std::string(info.param.name); });

} // namespace
