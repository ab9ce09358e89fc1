// Picture and sound stay together: a beacon shows a white square and plays a
// beep into the loop-back device at the same instant once a second; over a
// 2-minute recording with 20 pauses, every flash in the screen movie and its
// beep in the system-sound file lie within one frame period of each other,
// and the two recordings last as long as each other to within a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/CaptureState.h"
#include "platform/carbon/CarbonEvents.h"
#include "setup/SetupTestKit.h"
#include "support/SoundDevices.h"
#include "support/DrawingClient.h"
#include "support/JackKit.h"
#include "support/MovieProbe.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"
#include "support/TestSupport.h"

namespace {

using namespace ZELCapture;
using Clock = std::chrono::steady_clock;
using zeltest::ChildProcess;

constexpr int kFps = 30;
constexpr double kFramePeriod = 1.0 / kFps;
constexpr int kSquareX = 116, kSquareY = 116, kSquareSize = 32;
constexpr int kAreaX = 100, kAreaY = 100, kAreaSize = 64;
constexpr int kCycles = 20;
constexpr double kCycleSeconds = 6; // 20 cycles: two minutes
constexpr double kPauseSeconds = 0.3; // from 3.5 s to 3.8 s after a beep: no beep at a boundary

// Waits, serving the event loop, until `when`.
void waitUntil(Clock::time_point when)
{
    while (Clock::now() < when)
        RunCurrentEventLoop(std::min(0.01, std::chrono::duration<double>(when - Clock::now()).count()));
}

Clock::time_point after(Clock::time_point from, double seconds)
{
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// When the square turns white in the movie: the media time of each frame
// that shows it after one that does not.
std::vector<double> flashesIn(std::string const& movie)
{
    auto packets = zeltest::probePackets(movie);
    const int inside = (kSquareX - kAreaX) + 4;
    // The movie's own time base for the output: a frame shortened to a unit
    // after a pause must not share its time stamp with the next one.
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", movie, "-fps_mode", "passthrough",
                           "-enc_time_base", "1/30000", "-vf",
                           "crop=" + std::to_string(kSquareSize - 8) + ":" + std::to_string(kSquareSize - 8) + ":" +
                               std::to_string(inside) + ":" + std::to_string(inside) + ",scale=1:1:flags=area",
                           "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.size(), packets.size()) << "one brightness per frame";
    std::vector<double> flashes;
    double time = 0;
    bool white = false;
    for (size_t i = 0; i < packets.size() && i < r.output.size(); ++i) {
        const bool now = uint8_t(r.output[i]) > 128;
        if (now && !white)
            flashes.push_back(time);
        white = now;
        time += double(packets[i].duration) / 30000.0;
    }
    return flashes;
}

// The first channel of a sound file as floats.
std::vector<float> samplesOf(std::string const& wav, zeltest::TempDir const& dir)
{
    const std::string raw = dir.file("sound.f32");
    auto r = zeltest::run({"sox", wav, "-t", "f32", "-c", "1", raw, "remix", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string bytes = zeltest::readFile(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// When each beep starts: the first loud sample after a quiet stretch.
std::vector<double> beepsIn(std::vector<float> const& samples, double rate)
{
    std::vector<double> beeps;
    const size_t quiet = size_t(0.3 * rate);
    size_t quietFor = quiet;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.2f) {
            if (quietFor >= quiet)
                beeps.push_back(double(i) / rate);
            quietFor = 0;
        } else {
            ++quietFor;
        }
    }
    return beeps;
}

// What it guards: the screen track takes part in each pause, so the sound is
// cut where the screen reaches and the screen goes on from that common point;
// the system sound's buffer that straddles a resume or the stop keeps only
// the frames from the resume up to the stop. Without these every pause moved
// the screen movie against the sound by up to a buffer (46 ms here).
TEST(AVSync, FlashesAndBeepsStayWithinAFramePeriodOverTwentyPauses)
{
    ZEL_USE_PRIVATE_DISPLAY();
    ZEL_USE_JACK_SERVER();
    zeltest::TempDir dir;
    zeltest::DrawingClient client;
    client.fillScreen(0x000000);
    auto start = [](std::vector<std::string> argv) {
        auto child = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(child->waitReady());
        return child;
    };
    auto speakers = start({zeltest::jackTool("zel_jack_loopback"), "--name", "Speakers"});
    auto loopBack = start({zeltest::jackTool("zel_jack_loopback"), "--name", "Soundflower"});
    zeltest::makeDefaultOutput("Speakers");

    RecorderBuilder::CaptureOptions o = setuptest::screenRecord(dir.path());
    o.x = kAreaX;
    o.y = kAreaY;
    o.width = o.height = kAreaSize;
    o.fps = kFps;
    o.soundCaptureMethod = 2;
    o.systemAudioFileType = 0;
    zeltest::Retained<Recorder> recorder(RecorderBuilder::build(o));
    recorder->prepareRecording();
    recorder->startRecording();

    // The beacon starts once the recording runs; its beeps land on whole
    // seconds from its first, and the pauses sit between two of them.
    auto beacon = start({zeltest::jackTool("zel_av_beacon"), "--device", "Soundflower", "--x",
                         std::to_string(kSquareX), "--y", std::to_string(kSquareY), "--size",
                         std::to_string(kSquareSize), "--times", dir.file("times")});
    unsigned long long firstBeep = 0, jackNow = 0;
    long long steadyNow = 0;
    FILE* times = std::fopen(dir.file("times").c_str(), "r");
    ASSERT_NE(times, nullptr);
    ASSERT_EQ(std::fscanf(times, "%llu %llu %lld", &firstBeep, &jackNow, &steadyNow), 3);
    std::fclose(times);
    const Clock::time_point beep0(std::chrono::microseconds(steadyNow + (long long)(firstBeep - jackNow)));

    for (int k = 0; k < kCycles; ++k) {
        waitUntil(after(beep0, k * kCycleSeconds + 3.5));
        recorder->pauseRecording();
        waitUntil(after(beep0, k * kCycleSeconds + 3.5 + kPauseSeconds));
        recorder->unpauseRecording();
    }
    waitUntil(after(beep0, kCycles * kCycleSeconds + 0.5));
    recorder->stopRecording();
    ASSERT_EQ(recorder->state(), Stopped);
    beacon->stop();

    const std::vector<double> flashes = flashesIn(o.outputFile);
    const std::vector<float> samples = samplesOf(dir.file("audiotrack0.wav"), dir);
    const std::vector<double> beeps = beepsIn(samples, 44100);
    // Every beep of the two minutes but those of the first half second before the beacon ran.
    EXPECT_GE(flashes.size(), size_t(kCycles * kCycleSeconds) - 2);
    EXPECT_EQ(flashes.size(), beeps.size());
    int apart = 0;
    double worst = 0;
    for (size_t i = 0; i < flashes.size() && i < beeps.size(); ++i) {
        const double gap = std::fabs(flashes[i] - beeps[i]);
        worst = std::max(worst, gap);
        if (gap > kFramePeriod && apart++ < 5)
            ADD_FAILURE() << "flash " << i << " at " << flashes[i] << " s, its beep at " << beeps[i] << " s";
    }
    std::string gaps;
    for (size_t i = 0; i < flashes.size() && i < beeps.size(); ++i)
        gaps += " " + std::to_string(int(std::lround((flashes[i] - beeps[i]) * 1000)));
    std::printf("flash minus beep: worst %.1f ms over %zu pairs\n", worst * 1000, std::min(flashes.size(), beeps.size()));
    EXPECT_EQ(apart, 0) << "the worst pair lies " << worst * 1000 << " ms apart; flash minus beep, ms:" << gaps;

    double videoSeconds = 0;
    for (auto const& p : zeltest::probePackets(o.outputFile))
        videoSeconds += double(p.duration) / 30000.0;
    const double soundSeconds = double(samples.size()) / 44100.0;
    std::printf("video %.4f s, sound %.4f s\n", videoSeconds, soundSeconds);
    EXPECT_NEAR(videoSeconds, soundSeconds, kFramePeriod);
}

} // namespace
