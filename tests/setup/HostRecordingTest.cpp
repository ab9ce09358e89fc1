// The example host records through RecorderBuilder on the test environment's
// display and JACK server: the screen in each output format, the system sound
// beside it, the microphone (and the camera) in the camera movie, the side
// files and the region file; every file is read back by a tool of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/sidefiles/SideFileReader.h"
#include "setup/SetupTestKit.h"
#include "support/SoundDevices.h"
#include "support/DrawingClient.h"
#include "support/JackKit.h"
#include "support/MovieProbe.h"
#include "support/PrivateDisplay.h"
#include "support/RecoveryFile.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

namespace {

using zeltest::ChildProcess;

constexpr int kAreaX = 100, kAreaY = 80, kWidth = 640, kHeight = 360, kFps = 30;
constexpr double kSeconds = 3;

std::string host() { return std::string(ZEL_TEST_BINARY_DIR) + "/examples/zelrecord"; }

double reported(std::string const& output, std::string const& label)
{
    size_t at = output.find(label);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + label.size());
}

double formatDuration(std::string const& path)
{
    auto r = zeltest::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    return std::atof(r.output.c_str());
}

// soxi's answer for one property of a sound file (its last line: warnings
// about the header come first).
std::string soxi(std::string const& option, std::string const& path)
{
    auto r = zeltest::run({"soxi", option, path});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string answer = r.output;
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer.substr(answer.rfind('\n') + 1);
}

// The recovery file lists every video sample where the movie holds it.
void expectRecoveryMatchesMovie(std::string const& recoveryPath, std::string const& movie, const char* label)
{
    auto recovery = zeltest::readRecoveryFile(recoveryPath);
    ASSERT_TRUE(recovery.valid) << recoveryPath;
    EXPECT_FALSE(recovery.cutShort);
    std::vector<zeltest::RecoveryRecord> samples;
    for (auto const& r : recovery.records)
        if (r.label == label)
            samples.push_back(r);
    std::vector<zeltest::ProbePacket> packets;
    const std::string kind = std::string(label) == "QTVS" ? "video" : "audio";
    auto streams = zeltest::probeStreams(movie);
    int stream = -1;
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i]["codec_type"] == kind)
            stream = int(i);
    for (auto const& p : zeltest::probePackets(movie))
        if (p.stream == stream)
            packets.push_back(p);
    ASSERT_EQ(samples.size(), packets.size()) << recoveryPath << " " << label;
    ASSERT_FALSE(samples.empty()) << recoveryPath << " " << label;
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].offset, packets[i].pos) << label << " sample " << i;
        EXPECT_EQ(int64_t(samples[i].size), packets[i].size) << label << " sample " << i;
    }
}

// Every side file of the recording, read by the independent reader.
void expectSideFiles(std::string const& folder)
{
    for (auto [kind, name] : std::vector<std::pair<const char*, const char*>>{
             {"point", "/cursorlocation.dat"}, {"rect", "/frontmost.dat"}, {"int", "/cursoraction.dat"},
             {"dirtyrects", "/dirtyrect.dat"}, {"string", "/slideTitles.dat"}, {"string", "/slideTexts.dat"},
             {"string", "/slideNotes.dat"}}) {
        auto file = zeltest::readSideFile(kind, folder + name);
        EXPECT_TRUE(file.ok) << name << ": " << file.output;
        EXPECT_EQ(file.magic, "bnfh") << name;
    }
    EXPECT_GT(zeltest::readSideFile("point", folder + "/cursorlocation.dat").records.size(), size_t(kSeconds * kFps / 3));
    auto region = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", "region",
                                folder + "/recordingregion.dat"});
    EXPECT_EQ(region.output, "region 100.0 80.0 640.0 360.0\n");
}

struct FormatCase {
    const char* name;
    int format;
    const char* codecTag; // as ffprobe tags the screen stream
    bool screenRecovery;
    // With the simulated camera the microphone goes through the capture-device
    // layer (its simulated microphone); without, through PortAudio (JACK).
    bool camera;
};

class HostThroughTheBuilder : public testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        ZEL_USE_JACK_SERVER();
    }
    std::unique_ptr<ChildProcess> start(std::vector<std::string> argv)
    {
        auto child = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(child->waitReady());
        return child;
    }
};

TEST_P(HostThroughTheBuilder, RecordsTheScreenTheSoundsAndTheSideFiles)
{
    FormatCase const& c = GetParam();
    zeltest::TempDir dir;
    zeltest::DrawingClient client;
    client.fillScreen(0x203040);
    client.showPattern(kAreaX + 20, kAreaY + 20, 320, 200);
    zeltest::movePointer(kAreaX + 400, kAreaY + 100);
    auto speakers = start({zeltest::jackTool("zel_jack_loopback"), "--name", "Speakers"});
    auto loopBack = start({zeltest::jackTool("zel_jack_loopback"), "--name", "Soundflower"});
    auto microphone = start({zeltest::jackTool("zel_jack_mic"), "--name", "HostMic", "--mode", "tone"});
    zeltest::makeDefaultOutput("Speakers");

    const std::string movie = dir.file("screen.mov"), camera = dir.file("camera.mov");
    std::vector<std::string> arguments = {
        host(), "--output", movie, "--format", std::to_string(c.format), "--metadata-dir", dir.path(), "--x",
        std::to_string(kAreaX), "--y", std::to_string(kAreaY), "--width", std::to_string(kWidth), "--height",
        std::to_string(kHeight), "--fps", std::to_string(kFps), "--codec", "png", "--seconds",
        std::to_string(kSeconds), "--system-audio", "wav", "--camera-file", camera, "--camera-codec", "png",
        "--camera-width", "320", "--camera-height", "240", "--camera-fps", "15"};
    for (const char* a : c.camera ? std::vector<const char*>{"--camera", "ZELSimulatedCamera", "--microphone",
                                                              "ZELSimulatedMicrophone"}
                                  : std::vector<const char*>{"--microphone", "jack:HostMic"})
        arguments.push_back(a);
    auto r = zeltest::run(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Output Format:" + std::to_string(c.format) + "\n"), std::string::npos) << r.output;
    const double recorded = reported(r.output, "recorded seconds: ");
    ASSERT_GT(recorded, kSeconds - 0.5) << r.output;
    const int written = int(reported(r.output, "frames written: "));
    EXPECT_GT(written, 0) << r.output;

    // The screen movie: one video stream, every frame the host wrote.
    auto streams = zeltest::probeStreams(movie);
    ASSERT_EQ(streams.size(), 1u) << "the sound goes to files of its own";
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["codec_tag_string"], c.codecTag);
    EXPECT_EQ(streams[0]["width"], std::to_string(kWidth));
    EXPECT_EQ(streams[0]["height"], std::to_string(kHeight));
    EXPECT_EQ(int(zeltest::probePackets(movie).size()), written);
    EXPECT_NEAR(formatDuration(movie), recorded, 0.5);
    if (c.screenRecovery)
        expectRecoveryMatchesMovie(dir.file("screen.bif"), movie, "QTVS");
    else
        EXPECT_FALSE(std::filesystem::exists(dir.file("screen.bif")));
    // The zel2 route keeps the cursor apart, in its cursor-image stream.
    if (c.format == 3) {
        auto cursor = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/cursordata.py",
                                    dir.file("cursorImageData.dat")});
        EXPECT_EQ(cursor.exitCode, 0) << cursor.output;
        EXPECT_NE(cursor.output.find("\nevent "), std::string::npos) << cursor.output.substr(0, 500);
        EXPECT_NE(cursor.output.find("\nstop"), std::string::npos) << cursor.output.substr(0, 500);
    } else {
        EXPECT_FALSE(std::filesystem::exists(dir.file("cursorImageData.dat")));
    }

    // The system sound: a float WAV beside the screen movie.
    const std::string wav = dir.file("audiotrack0.wav");
    EXPECT_EQ(soxi("-r", wav), "44100");
    EXPECT_EQ(soxi("-c", wav), "2");
    EXPECT_EQ(soxi("-b", wav), "32");
    EXPECT_EQ(soxi("-e", wav), "Floating Point PCM");
    EXPECT_NEAR(std::atof(soxi("-D", wav).c_str()), recorded, 0.5);

    // The microphone (and the camera): the camera movie's tracks, with their recovery records.
    auto cameraStreams = zeltest::probeStreams(camera);
    std::multiset<std::string> kinds;
    for (auto& stream : cameraStreams)
        kinds.insert(stream["codec_type"]);
    const std::multiset<std::string> expectedKinds =
        c.camera ? std::multiset<std::string>{"audio", "video"} : std::multiset<std::string>{"audio"};
    EXPECT_EQ(kinds, expectedKinds);
    EXPECT_NEAR(formatDuration(camera), recorded, 0.5);
    expectRecoveryMatchesMovie(dir.file("camera.bif"), camera, "QTAS");
    if (c.camera) {
        expectRecoveryMatchesMovie(dir.file("camera.bif"), camera, "QTVS");
        for (auto& stream : cameraStreams)
            if (stream["codec_type"] == "video") {
                EXPECT_EQ(stream["width"], "320");
                EXPECT_EQ(stream["height"], "240");
            }
    }

    expectSideFiles(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Formats, HostThroughTheBuilder,
                         testing::Values(FormatCase{"QuickTime", 0, "png ", false, false},
                                         FormatCase{"QuickTimeWithCamera", 0, "png ", false, true},
                                         FormatCase{"KARV", 2, "KARV", true, false},
                                         FormatCase{"KARVWithCamera", 2, "KARV", true, true},
                                         FormatCase{"Zel2", 3, "zel2", true, false},
                                         FormatCase{"Zel2WithCamera", 3, "zel2", true, true}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(HostThroughTheBuilderOptions, HelpListsTheRecordsFields)
{
    auto r = zeltest::run({host(), "--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--format", "--capture-method", "--system-audio", "--microphone", "--camera",
                               "--camera-file", "--metadata-dir", "--pixel-format", "--output"})
        EXPECT_NE(r.output.find(std::string("  ") + option + " "), std::string::npos) << option;
}

TEST(HostThroughTheBuilderOptions, ARecordTheBuilderRefusesMakesNothing)
{
    ZEL_USE_PRIVATE_DISPLAY();
    zeltest::TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--format", "1"}, "RecorderBuilder: the Flash output has no screen input here"},
        {{"--format", "7"}, "RecorderBuilder: unknown output format"},
        {{"--capture-method", "2"}, "RecorderBuilder: unknown screen capture method"},
        {{"--microphone", "jack:x", "--camera-file", ""}, "has no path"},
    };
    for (auto const& c : cases) {
        std::vector<std::string> argv{host(), "--output", dir.file("m.mov"), "--metadata-dir", dir.file("meta"),
                                      "--width", "64", "--height", "64", "--seconds", "1"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto r = zeltest::run(argv);
        EXPECT_EQ(r.exitCode, 1) << c.arguments[0] << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_TRUE(setuptest::filesIn(dir.path()).empty()) << c.arguments[0] << ": no movie, no folder";
    }
}

} // namespace
