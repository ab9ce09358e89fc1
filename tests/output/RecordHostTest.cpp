// The example host end to end on a display of the test's own: it records a
// known picture with the pointer at a known place, pauses once, and the movie
// is read back with ffprobe and ffmpeg; killed mid-recording, it leaves a
// recovery file from which a playable movie is rebuilt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/sidefiles/SideFileReader.h"
#include "support/CursorKit.h"
#include "support/DrawingClient.h"
#include "support/MovieProbe.h"
#include "support/PrivateDisplay.h"
#include "support/RecoveryFile.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

namespace {

// The recorded area, the test pattern inside it and the pointer, in screen coordinates.
constexpr int kAreaX = 200, kAreaY = 100, kWidth = 1280, kHeight = 720;
constexpr int kPatternX = 300, kPatternY = 150, kPatternWidth = 640, kPatternHeight = 360;
constexpr int kPointerX = 1100, kPointerY = 650;
constexpr int kCursorSize = 16;
constexpr uint32_t kCursorRGB = 0xff2010;
constexpr int kFps = 30;

std::string host() { return std::string(ZEL_TEST_BINARY_DIR) + "/examples/zelrecord"; }

std::vector<std::string> hostArguments(std::string const& dir, std::string const& codec, double seconds)
{
    return {host(),        "--output", dir + "/screen.mov", "--metadata-dir", dir,
            "--x",         std::to_string(kAreaX), "--y", std::to_string(kAreaY),
            "--width",     std::to_string(kWidth), "--height", std::to_string(kHeight),
            "--fps",       std::to_string(kFps), "--codec", codec, "--quality", "high",
            "--key-frame-rate", "30", "--cursor-capture", "1", "--seconds", std::to_string(seconds)};
}

// The screen the tests record: black, the test pattern in a window, and a
// solid cursor (hot spot at its top-left corner) resting inside the area.
void setUpScreen(zeltest::DrawingClient& client)
{
    client.fillScreen(0x000000);
    client.showPattern(kPatternX, kPatternY, kPatternWidth, kPatternHeight);
    std::vector<const char*> solid(kCursorSize, "1111111111111111");
    zeltest::showRootCursor(solid, solid, kCursorRGB, 0x000000, 0, 0);
    zeltest::movePointer(kPointerX, kPointerY);
}

// What a frame of the area must show, as rgb24 rows.
std::string expectedFrame()
{
    std::string rgb(size_t(kWidth) * kHeight * 3, '\0');
    auto put = [&](int x, int y, uint32_t colour) {
        char* p = &rgb[(size_t(y) * kWidth + x) * 3];
        p[0] = char(colour >> 16);
        p[1] = char(colour >> 8);
        p[2] = char(colour);
    };
    for (int y = 0; y < kPatternHeight; ++y)
        for (int x = 0; x < kPatternWidth; ++x)
            put(kPatternX - kAreaX + x, kPatternY - kAreaY + y, zeltest::testPatternPixel(x, y));
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x)
            put(kPointerX - kAreaX + x, kPointerY - kAreaY + y, kCursorRGB);
    return rgb;
}

// Frame `index` of the movie's video as rgb24, every stored frame counted.
std::string decodedFrame(std::string const& movie, int index)
{
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", movie, "-vf",
                           "select=eq(n\\," + std::to_string(index) + ")", "-fps_mode", "passthrough", "-frames:v",
                           "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.output.substr(0, 2000);
    return r.output;
}

int mismatchedPixels(std::string const& a, std::string const& b)
{
    int wrong = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        if (a.compare(i, 3, b, i, 3) != 0)
            ++wrong;
    return wrong;
}

// ffmpeg's PSNR of the brightness of `frame` against that of `reference`
// (both rgb24 of the area). The codec stores 4:2:0: the pattern changes
// colour at every pixel, which quarter-size chroma planes cannot hold whatever
// the codec does (and two converters sample them differently); the
// full-size luma plane shows what the codec kept of the picture.
double psnr(std::string const& frame, std::string const& reference, zeltest::TempDir const& dir)
{
    zeltest::writeFile(dir.file("frame.rgb"), frame);
    zeltest::writeFile(dir.file("reference.rgb"), reference);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    auto r = zeltest::run({"ffmpeg", "-hide_banner", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i",
                           dir.file("frame.rgb"), "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i",
                           dir.file("reference.rgb"), "-lavfi",
                           "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr", "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    size_t at = r.output.find("PSNR y:");
    if (at == std::string::npos)
        return 0;
    at += 7;
    std::string value = r.output.substr(at, r.output.find(' ', at) - at);
    return value == "inf" ? 1000 : std::atof(value.c_str());
}

// The number after `label` in the host's output, or -1.
double reported(std::string const& output, std::string const& label)
{
    size_t at = output.find(label);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + label.size());
}

int occurrences(std::string const& text, std::string const& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The side files of a recording of `recorded` seconds in `folder`, each read
// by the independent reader: the pointer rested at one place, nobody clicked,
// the screen was repainted at the start and no presentation ran.
void expectSideFiles(std::string const& folder, double recorded)
{
    auto locations = zeltest::readSideFile("point", folder + "/cursorlocation.dat");
    ASSERT_TRUE(locations.ok) << locations.output;
    EXPECT_EQ(locations.magic, "bnfh");
    EXPECT_GE(locations.records.size(), size_t(recorded * kFps * 0.4)) << "a record per frame period";
    EXPECT_LE(locations.records.size(), size_t((recorded + 1.5) * kFps));
    for (auto const& r : locations.records) {
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[1], kPointerX);
        EXPECT_EQ(r[2], kPointerY);
    }
    auto actions = zeltest::readSideFile("int", folder + "/cursoraction.dat");
    ASSERT_TRUE(actions.ok) << actions.output;
    ASSERT_EQ(actions.records.size(), 1u) << "the state at the start, then no click";
    EXPECT_EQ(actions.records[0][1], 256);
    auto windows = zeltest::readSideFile("rect", folder + "/frontmost.dat");
    ASSERT_TRUE(windows.ok) << windows.output;
    EXPECT_FALSE(windows.records.empty());
    auto refreshes = zeltest::readSideFile("dirtyrects", folder + "/dirtyrect.dat");
    ASSERT_TRUE(refreshes.ok) << refreshes.output;
    for (const char* slides : {"/slideTitles.dat", "/slideTexts.dat", "/slideNotes.dat"}) {
        auto file = zeltest::readSideFile("string", folder + slides);
        EXPECT_TRUE(file.ok) << slides << ": " << file.output;
        EXPECT_EQ(file.magic, "bnfh") << slides;
        EXPECT_TRUE(file.records.empty()) << slides;
    }
    auto region = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", "region",
                                folder + "/recordingregion.dat"});
    EXPECT_EQ(region.output, "region 200.0 100.0 1280.0 720.0\n");
    for (const char* name : {"/cursorlocation.dat", "/recordingregion.dat", "/slideNotes.dat"}) {
        struct stat info {};
        ASSERT_EQ(stat((folder + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name << ": the user's alone";
    }
}

struct RecordingCase {
    const char* name;
    const char* codec;
    const char* codecName; // as ffprobe names it
    bool lossless;
};

class HostRecording : public testing::TestWithParam<RecordingCase> {};

TEST_P(HostRecording, FiveSecondsWithAPauseShowThePictureAndTheCursor)
{
    RecordingCase const& c = GetParam();
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    const std::string movie = dir.file("screen.mov");

    auto arguments = hostArguments(dir.path(), c.codec, 5);
    for (const char* extra : {"--pause-at", "2", "--pause-for", "1"})
        arguments.push_back(extra);
    auto result = zeltest::run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(occurrences(result.output, "state: running"), 2) << result.output;
    EXPECT_EQ(occurrences(result.output, "state: paused"), 1) << result.output;
    EXPECT_NE(result.output.find("num qt video seconds:"), std::string::npos) << "the framework's status lines";
    EXPECT_NE(result.output.find("state: stopped"), std::string::npos);
    const double recorded = reported(result.output, "recorded seconds: ");
    const int written = int(reported(result.output, "frames written: "));
    ASSERT_GT(recorded, 3.0) << result.output;
    ASSERT_LT(recorded, 4.8) << "5 s less a pause of about 1 s\n" << result.output;

    auto streams = zeltest::probeStreams(movie);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], c.codecName);
    EXPECT_EQ(streams[0]["width"], std::to_string(kWidth));
    EXPECT_EQ(streams[0]["height"], std::to_string(kHeight));
    // The frames' periods span the time from the first frame to the stop: a
    // loaded machine may start the first frame late, but the movie never
    // lasts longer than the recording (a pause left in would add a second).
    auto format = zeltest::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie});
    const double duration = std::atof(format.output.c_str());
    EXPECT_LE(duration, recorded + 2.0 / kFps + 0.15) << format.output;
    EXPECT_GE(duration, recorded - 1.0) << format.output;

    auto packets = zeltest::probePackets(movie);
    ASSERT_EQ(int(packets.size()), written) << "every frame the host wrote is in the movie";
    EXPECT_GE(packets.size(), size_t(recorded * kFps * 0.4));
    EXPECT_LE(packets.size(), size_t(recorded * kFps + 2));
    EXPECT_TRUE(packets.front().key);

    // Every frame decodes.
    auto decode = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", movie, "-fps_mode",
                                "passthrough", "-f", "framemd5", "-"});
    EXPECT_EQ(decode.exitCode, 0) << decode.output.substr(0, 2000);
    EXPECT_EQ(occurrences(decode.output, "\n0,"), written) << "one decoded frame per sample";

    // The first frame, one from before the pause and the last one show the
    // screen as it was, the cursor burnt in from the very first frame on.
    const std::string expected = expectedFrame();
    for (int index : {0, int(packets.size()) / 4, int(packets.size()) - 1}) {
        const std::string frame = decodedFrame(movie, index);
        ASSERT_EQ(frame.size(), expected.size()) << "frame " << index;
        if (c.lossless)
            EXPECT_EQ(mismatchedPixels(frame, expected), 0) << "frame " << index;
        else
            EXPECT_GT(psnr(frame, expected, dir), 40.0) << "frame " << index;
        // The cursor sits where XTest put the pointer.
        const size_t at = (size_t(kPointerY - kAreaY + kCursorSize / 2) * kWidth + kPointerX - kAreaX + kCursorSize / 2) * 3;
        EXPECT_NEAR(uint8_t(frame[at]), 0xff, 6) << "frame " << index;
        EXPECT_NEAR(uint8_t(frame[at + 1]), 0x20, 6);
        EXPECT_NEAR(uint8_t(frame[at + 2]), 0x10, 6);
    }

    // The QuickTime route keeps no recovery file; the side files are beside it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("screen.bif")));
    expectSideFiles(dir.path(), recorded);
}

INSTANTIATE_TEST_SUITE_P(Codecs, HostRecording,
                         testing::Values(RecordingCase{"Png", "png", "png", true},
                                         RecordingCase{"Avc1", "avc1", "h264", false}),
                         [](testing::TestParamInfo<RecordingCase> const& info) { return std::string(info.param.name); });

// Each segment of the movie lasts from its start or resume to its pause or
// stop: with three pauses the movie is as long as the recorded seconds, to
// within a frame period per segment, and it holds every frame the host wrote.
TEST(HostRecordingWithPauses, ThreePausesLeaveTheMovieAsLongAsTheRecordedSeconds)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    const std::string movie = dir.file("screen.mov");
    auto arguments = hostArguments(dir.path(), "avc1", 4);
    for (const char* extra : {"--pause-at", "1", "--pause-at", "2", "--pause-at", "3", "--pause-for", "0.3"})
        arguments.push_back(extra);
    auto result = zeltest::run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(occurrences(result.output, "state: paused"), 3) << result.output;
    const double recorded = reported(result.output, "recorded seconds: ");
    const int written = int(reported(result.output, "frames written: "));
    ASSERT_GT(recorded, 2.0) << result.output;

    auto format = zeltest::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", movie});
    const double duration = std::atof(format.output.c_str());
    EXPECT_NEAR(duration, recorded, 4.0 / kFps) << "four segments\n" << result.output;
    auto packets = zeltest::probePackets(movie);
    EXPECT_EQ(int(packets.size()), written);
    int64_t sampleDurations = 0;
    for (auto const& p : packets)
        sampleDurations += p.duration;
    EXPECT_NEAR(double(sampleDurations) / 30000.0, duration, 1e-3) << "the edits hold every sample once";
}

// Runs the host with its standard output on a pipe; answers its pid.
pid_t startHost(std::vector<std::string> const& arguments, int* output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(fds[0]);
        std::vector<char*> argv;
        for (auto const& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    *output = fds[0];
    return pid;
}

// Reads the host's output until `line` appears or it ends; answers what was read.
std::string readUntil(int fd, std::string const& line)
{
    std::string text;
    char buffer[512];
    while (text.find(line) == std::string::npos) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Reads the host's output until it closes it or `seconds` pass; answers what was read.
std::string readFor(int fd, double seconds)
{
    std::string text;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, int(left.count())) <= 0)
            break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Waits up to `seconds` for the host to end; kills it when it does not.
bool waitForExit(pid_t pid, double seconds, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// The display's server dies mid-recording: the screen input fails (state
// errored), no thread stays inside Xlib, and the host ends with a movie that
// holds every frame it wrote.
TEST(HostDisplayLost, EndsThroughTheErrorPathWithAPlayableMovie)
{
    if (!zeltest::canStartPrivateDisplay())
        GTEST_SKIP() << "Xvfb is not installed";
    zeltest::DisposableDisplay server({640, 480, false});
    zeltest::TempDir dir;
    int output = -1;
    pid_t pid = -1;
    {
        zeltest::ScopedEnv display("DISPLAY", server.name());
        pid = startHost({host(), "--output", dir.file("screen.mov"), "--metadata-dir", dir.path(), "--codec", "png",
                         "--fps", "15", "--cursor-capture", "1", "--seconds", "0"},
                        &output);
    }
    ASSERT_GT(pid, 0);
    std::string text = readUntil(output, "state: running");
    ASSERT_NE(text.find("state: running"), std::string::npos) << text;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto killedAt = std::chrono::steady_clock::now();
    server.kill();
    text += readFor(output, 20);
    int status = 0;
    const bool exited = waitForExit(pid, 5, &status);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
    close(output);
    ASSERT_TRUE(exited) << "the host hung after its display went away\n" << text;
    EXPECT_LT(took, 5.0) << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_EQ(occurrences(text, "state: errored"), 1) << "observers are told once\n" << text;
    const int written = int(reported(text, "frames written: "));
    EXPECT_GT(written, 10) << text;
    auto packets = zeltest::probePackets(dir.file("screen.mov"));
    EXPECT_EQ(int(packets.size()), written) << text;
    auto decode = zeltest::run({"ffmpeg", "-v", "error", "-i", dir.file("screen.mov"), "-fps_mode", "passthrough",
                                "-f", "framemd5", "-"});
    EXPECT_EQ(decode.exitCode, 0) << decode.output.substr(0, 2000);
    EXPECT_EQ(occurrences(decode.output, "\n0,"), written);
}

// The media data of a movie killed before its stop runs to the end of its
// file: what the file holds past the last sample the recovery file describes
// is what no record describes. Answers those bytes, and the largest sample.
struct Undescribed {
    size_t bytes = 0;
    size_t largestSample = 0;
};
Undescribed undescribedTail(std::string const& movie, zeltest::RecoveryFile const& recovery)
{
    size_t end = 0;
    Undescribed u;
    for (auto const& r : recovery.records)
        if (r.label == "QTVS" && size_t(r.offset) + r.size <= movie.size()) {
            end = std::max(end, size_t(r.offset) + r.size);
            u.largestSample = std::max(u.largestSample, size_t(r.size));
        }
    u.bytes = movie.size() - end;
    return u;
}

// The QuickTime route keeps no recovery file; the KARV route does, and its
// samples are read back by the project's independent KARV decoder.
TEST(HostKilled, LeavesARecoveryFileThatRebuildsAPlayableMovie)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    int output = -1;
    auto arguments = hostArguments(dir.path(), "png", 0);
    for (const char* extra : {"--format", "2"})
        arguments.push_back(extra);
    pid_t pid = startHost(arguments, &output);
    ASSERT_GT(pid, 0);
    const std::string started = readUntil(output, "state: running");
    ASSERT_NE(started.find("state: running"), std::string::npos) << started;
    // The recovery records reach the disk every two seconds, with the frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(output);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string truncated = zeltest::readFile(dir.file("screen.mov"));
    auto recovery = zeltest::readRecoveryFile(dir.file("screen.bif"));
    ASSERT_TRUE(recovery.valid);
    size_t onDisk = 0;
    for (auto const& r : recovery.records)
        if (r.label == "QTVS" && size_t(r.offset) + r.size <= truncated.size())
            ++onDisk;
    ASSERT_GT(onDisk, 0u) << "frames older than the last flush are on disk";
    // Records keep up with the data: only a frame being written at the kill
    // (a larger key frame, say) may be in the file without its record.
    const Undescribed tail = undescribedTail(truncated, recovery);
    EXPECT_LE(tail.bytes, 2 * tail.largestSample) << "bytes of frames the recovery file does not describe";

    const std::string rebuilt = dir.file("rebuilt.mov");
    auto rebuild = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/rebuild_movie.py",
                                 dir.file("screen.mov"), dir.file("screen.bif"), rebuilt});
    ASSERT_EQ(rebuild.exitCode, 0) << rebuild.output;
    auto packets = zeltest::probePackets(rebuilt, true);
    EXPECT_EQ(packets.size(), onDisk) << "every frame written before the kill";
    auto streams = zeltest::probeStreams(rebuilt);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_tag_string"], "KARV");

    // Every sample decodes onto the running picture; the last shows the screen.
    std::string samples;
    for (auto const& packet : packets) {
        const uint32_t length = uint32_t(packet.data.size());
        samples.append(reinterpret_cast<const char*>(&length), sizeof length);
        samples += packet.data;
    }
    zeltest::writeFile(dir.file("samples.bin"), samples);
    auto decode = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/karv_decode.py", "--width",
                                std::to_string(kWidth), "--height", std::to_string(kHeight), "--samples",
                                dir.file("samples.bin"), "--dump-final", dir.file("final.bgra")});
    ASSERT_EQ(decode.exitCode, 0) << decode.output;
    const std::string bgra = zeltest::readFile(dir.file("final.bgra"));
    ASSERT_EQ(bgra.size(), size_t(kWidth) * kHeight * 4);
    std::string rgb(size_t(kWidth) * kHeight * 3, '\0');
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        rgb[3 * i] = bgra[4 * i + 2];
        rgb[3 * i + 1] = bgra[4 * i + 1];
        rgb[3 * i + 2] = bgra[4 * i];
    }
    EXPECT_EQ(mismatchedPixels(rgb, expectedFrame()), 0);
}

// Killed during a pause, the host leaves records of every frame it wrote
// before the pause: the pause pushed the media data and the records out.
TEST(HostKilled, DuringAPauseEveryFrameBeforeItIsRecovered)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    // The KARV route keeps a recovery file (the QuickTime route through the
    // builder keeps none).
    auto arguments = hostArguments(dir.path(), "png", 0);
    for (const char* extra : {"--format", "2", "--pause-at", "3", "--pause-for", "60"})
        arguments.push_back(extra);
    int output = -1;
    pid_t pid = startHost(arguments, &output);
    ASSERT_GT(pid, 0);
    const std::string text = readUntil(output, "state: paused");
    ASSERT_NE(text.find("state: paused"), std::string::npos) << text;
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(output);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The pause pushed the media data and the records out: the records
    // describe every frame of the three seconds before it, all in the file.
    const std::string truncated = zeltest::readFile(dir.file("screen.mov"));
    auto recovery = zeltest::readRecoveryFile(dir.file("screen.bif"));
    ASSERT_TRUE(recovery.valid);
    EXPECT_FALSE(recovery.cutShort);
    size_t described = 0, inFile = 0;
    for (auto const& r : recovery.records)
        if (r.label == "QTVS") {
            ++described;
            if (size_t(r.offset) + r.size <= truncated.size())
                ++inFile;
        }
    EXPECT_EQ(inFile, described) << "every described frame is in the file";
    EXPECT_EQ(undescribedTail(truncated, recovery).bytes, 0u) << "every frame in the file is described";
    ASSERT_GT(inFile, size_t(kFps)) << "three seconds were recorded before the pause";

    const std::string rebuilt = dir.file("rebuilt.mov");
    auto rebuild = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/rebuild_movie.py",
                                 dir.file("screen.mov"), dir.file("screen.bif"), rebuilt});
    ASSERT_EQ(rebuild.exitCode, 0) << rebuild.output;
    EXPECT_EQ(zeltest::probePackets(rebuilt).size(), inFile) << "every frame written before the pause";
}

class HostInterrupted : public testing::TestWithParam<int> {};

TEST_P(HostInterrupted, StopsCleanlyAndFinalizesTheMovie)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    int output = -1;
    pid_t pid = startHost(hostArguments(dir.path(), "avc1", 0), &output);
    ASSERT_GT(pid, 0);
    std::string text = readUntil(output, "state: running");
    ASSERT_NE(text.find("state: running"), std::string::npos) << text;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, GetParam());
    text += readUntil(output, "frames written: ");
    text += readUntil(output, "\n");
    int status = 0;
    waitpid(pid, &status, 0);
    close(output);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("interrupted: stopping"), std::string::npos) << text;
    const int written = int(reported(text, "frames written: "));
    EXPECT_GT(written, 0) << text;
    EXPECT_EQ(int(zeltest::probePackets(dir.file("screen.mov")).size()), written) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, HostInterrupted, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](auto const& info) { return std::string(sigabbrev_np(info.param)); });

// Under a file-size limit the write that crosses it fails instead of killing
// the host: the failure is reported, the time recorded up to it is printed and
// the movie holds every frame written before it.
TEST(HostFileSizeLimit, EndsThroughTheErrorPathWithAPlayableMovie)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    std::string command = "ulimit -f 20000; exec";
    for (auto const& a : hostArguments(dir.path() + "/meta", "raw", 5)) // raw frames of 3.7 MB
        command += " '" + a + "'";
    // The movie goes beside the metadata folder, which does not exist yet.
    command += " --output '" + dir.file("screen.mov") + "'";
    auto r = zeltest::run({"bash", "-c", command});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("state: errored"), std::string::npos) << r.output;
    const double recorded = reported(r.output, "recorded seconds: ");
    EXPECT_GT(recorded, 0.0) << r.output;
    EXPECT_LT(recorded, 5.0) << r.output;
    EXPECT_LT(r.output.find("recorded seconds: "), r.output.find("zelrecord: the recording failed")) << r.output;
    const int written = int(reported(r.output, "frames written: "));
    EXPECT_GT(written, 0) << r.output;
    EXPECT_EQ(int(zeltest::probePackets(dir.file("screen.mov")).size()), written) << r.output;

    struct stat meta {};
    ASSERT_EQ(stat((dir.path() + "/meta").c_str(), &meta), 0);
    EXPECT_TRUE(S_ISDIR(meta.st_mode));
    EXPECT_EQ(meta.st_mode & 0777, 0700u);
}

// The disk fills as the host stops: the frame that ends the segment fails to
// be written. That is the error it is (state errored, exit 1), not a clean
// stop, and the movie is still finalized with every frame written before it.
TEST(HostStopFailure, AWriteFailingDuringTheStopEndsThroughTheErrorPath)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::DrawingClient client;
    setUpScreen(client);
    zeltest::TempDir dir;
    auto arguments = hostArguments(dir.path(), "raw", 0); // frames of 3.7 MB
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--fps")
            arguments[i + 1] = "1";
    int output = -1;
    pid_t pid = startHost(arguments, &output);
    ASSERT_GT(pid, 0);
    std::string text = readUntil(output, "state: running");
    ASSERT_NE(text.find("state: running"), std::string::npos) << text;
    // The stop must come in the second half of a period, so that the segment
    // ends with a frame of its own: 700 ms after a frame began to land.
    const std::string movie = dir.file("screen.mov");
    auto size = [&] { return std::filesystem::file_size(movie); };
    const auto first = size();
    while (size() == first)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto landing = std::chrono::steady_clock::now();
    for (auto last = size();;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (size() == last)
            break;
        last = size();
    }
    std::this_thread::sleep_until(landing + std::chrono::milliseconds(700));
    // Room left for the movie resource (a few kilobytes), not for another frame.
    auto limit = zeltest::run(
        {"prlimit", "--pid", std::to_string(pid), "--fsize=" + std::to_string(size() + 256 * 1024) + ":"});
    ASSERT_EQ(limit.exitCode, 0) << limit.output;
    kill(pid, SIGINT);
    text += readFor(output, 20);
    int status = 0;
    const bool exited = waitForExit(pid, 10, &status);
    close(output);
    ASSERT_TRUE(exited) << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_EQ(occurrences(text, "state: errored"), 1) << text;
    EXPECT_EQ(occurrences(text, "state: stopped"), 0) << text;
    EXPECT_LT(text.find("interrupted: stopping"), text.find("state: errored")) << "the failure came with the stop\n"
                                                                                 << text;
    const int written = int(reported(text, "frames written: "));
    EXPECT_GT(written, 0) << text;
    EXPECT_EQ(int(zeltest::probePackets(movie).size()), written) << text;
}

TEST(HostOptions, RefusesWhatItCannotRecord)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--fps", "0"}, 2, "--fps must be 1 to 1000"},
        {{"--codec", "toolong"}, 2, "four characters"},
        {{"--width", "abc"}, 2, "not a number"},
        {{"--bogus", "1"}, 2, "unknown option"},
        {{"--quality", "2000"}, 2, "at most"},
        {{"--seconds", "nan"}, 2, "not a number for --seconds"},
        {{"--seconds", "inf"}, 2, "not a number for --seconds"},
        {{"--cursor-capture", "7"}, 2, "--cursor-capture must be 0, 1 or 2"},
        {{"--seconds", "3", "--pause-at", "5"}, 2, "--pause-at must come before"},
        {{"--seconds", "3", "--pause-at", "3"}, 2, "--pause-at must come before"},
    };
    for (auto const& c : cases) {
        std::vector<std::string> argv{host()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto r = zeltest::run(argv);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments[0] << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(HostOptions, AnAreaOnNoDisplayIsRefusedBeforeAnyFileIsMade)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    auto r = zeltest::run({host(), "--output", dir.file("m.mov"), "--metadata-dir", dir.file("meta"), "--x", "5000",
                           "--y", "4000", "--width", "64", "--height", "64", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("the area 5000,4000 64x64 lies on no display"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.mov")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("meta")));
}

TEST(HostOptions, ACodecWithNoEncoderFailsBeforeRecording)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    auto r = zeltest::run({host(), "--output", dir.file("m.mov"), "--metadata-dir", dir.file("meta"), "--codec",
                           "zelc", "--width", "64", "--height", "64", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output.find("state: running"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("zelrecord: "), std::string::npos) << "says why: " << r.output;
    EXPECT_NE(r.output.find("no encoder for codec 'zelc'; available: "), std::string::npos) << r.output;
    // No junk: the movie and the recovery file made for the recording go again.
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.mov"))) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("meta/screen.bif"))) << r.output;
}

} // namespace
