// The WAV handler's file, read back with soxi and sox.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <memory>
#include <thread>

#include "ZELCapture/ZELException.h"
#include "output/audio/WavCaptureHandler.h"

#include "../quicktime/QTAudioTestSupport.h"

using ZELCapture::WavCaptureHandler;

namespace {

constexpr unsigned kRate = 44100;

std::string soxi(std::string const& flag, std::string const& path)
{
    auto r = zeltest::run({"soxi", "-V1", flag, path});
    EXPECT_EQ(0, r.exitCode) << r.output;
    while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == ' '))
        r.output.pop_back();
    return r.output;
}

long long soxiFrames(std::string const& path) { return std::stoll(soxi("-s", path)); }

// The file's samples as sox decodes them.
std::vector<float> decoded(std::string const& path)
{
    std::string raw = path + ".f32";
    auto r = zeltest::run({"sox", "-V1", path, "-t", "f32", raw});
    EXPECT_EQ(0, r.exitCode) << r.output;
    std::string bytes = zeltest::readFile(raw);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Frame k of the ramp: k / 2^20 on the left, its negative on the right (exact in float).
std::vector<float> ramp(size_t first, size_t frames)
{
    std::vector<float> s(frames * 2);
    for (size_t k = 0; k < frames; ++k) {
        s[2 * k] = float(first + k) / 1048576.0f;
        s[2 * k + 1] = -s[2 * k];
    }
    return s;
}

struct WavRig {
    explicit WavRig(std::string path, double limit = 6057.0) : path(std::move(path)), handler(this->path, limit)
    {
        handler.retain();
        description = qttest::floatDescription(2, kRate);
        handler.addInput(&input);
    }
    ~WavRig() { DisposeHandle(reinterpret_cast<Handle>(description)); }

    void send(const void* bytes, size_t size)
    {
        handler.audioEvent(&input, static_cast<short*>(const_cast<void*>(bytes)), unsigned(size), description);
    }
    // `frames` more frames of the ramp, in one event.
    void sendRamp(size_t frames)
    {
        auto s = ramp(sent, frames);
        send(s.data(), s.size() * 4);
        sent += frames;
    }

    std::string path;
    qttest::ToneInput input{2, kRate, 32};
    WavCaptureHandler handler;
    SoundDescription** description;
    size_t sent = 0;
};

TEST(WavCaptureHandler, SoxiReadsThirtyTwoBitFloatStereoAt44100HzOfTheRightLength)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"));
    rig.handler.startCapture();
    for (int i = 0; i < 20; ++i)
        rig.sendRamp(2048); // 16384 bytes: 2048 / 44100 s each
    EXPECT_DOUBLE_EQ(20 * 2048 / 44100.0, rig.handler.maxSecondsRecorded());
    EXPECT_DOUBLE_EQ(20 * 2048 / 44100.0, rig.handler.minSecondsRecorded());
    rig.handler.stopCapture();
    rig.handler.stopCapture(); // twice: nothing
    EXPECT_EQ("2", soxi("-c", rig.path));
    EXPECT_EQ("44100", soxi("-r", rig.path));
    EXPECT_EQ("32", soxi("-b", rig.path));
    EXPECT_EQ("Floating Point PCM", soxi("-e", rig.path));
    EXPECT_EQ(20 * 2048, soxiFrames(rig.path));
    EXPECT_NEAR(20 * 2048 / 44100.0, std::stod(soxi("-D", rig.path)), 1e-4);
    EXPECT_EQ(ramp(0, 20 * 2048), decoded(rig.path));
}

// Deliveries that split frames anywhere: the ramp stays continuous, nothing
// is dropped or shifted; a trailing partial frame waits for its rest.
TEST(WavCaptureHandler, PartialFramesAreCarriedOverAndTheRampStaysContinuous)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"));
    rig.handler.startCapture();
    const size_t frames = 5000;
    auto s = ramp(0, frames);
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const size_t total = frames * 8;
    const size_t sizes[] = {12, 3, 1, 1001, 5, 7, 8, 9, 4093, 2, 6, 333};
    size_t at = 0;
    for (size_t i = 0; at < total - 4; ++i) {
        size_t n = std::min(sizes[i % std::size(sizes)], total - 4 - at);
        rig.send(bytes + at, n);
        at += n;
        if (i == 0) {
            EXPECT_DOUBLE_EQ(1 / 44100.0, rig.handler.maxSecondsRecorded()) << "12 bytes: one frame";
        }
    }
    EXPECT_DOUBLE_EQ((frames - 1) / 44100.0, rig.handler.maxSecondsRecorded()) << "the last frame lacks 4 bytes";
    rig.send(bytes + at, 4);
    rig.handler.stopCapture();
    EXPECT_EQ(ramp(0, frames), decoded(rig.path));
}

TEST(WavCaptureHandler, PauseWritesTheHeldSoundUpToThePausePointTruncatedToAWholeFrame)
{
    struct Case {
        double pausePoint;
        long long frames; // in the file after the pause
        int catchUpLines;
    } cases[] = {
        {0.875, 22050 + 11025 + 5512, 2}, // the first whole, the second cut to 44100 bytes, the third dropped
        {0.5, 22050, 0},                  // at the seconds recorded: none written
        {0.2, 22050, 0},
        {2.0, 22050 + 3 * 11025, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pausePoint);
        zeltest::TempDir dir;
        WavRig rig(dir.file("audiotrack0.wav"));
        rig.handler.startCapture();
        rig.sendRamp(22050); // 0.5 s
        EXPECT_DOUBLE_EQ(0.5, rig.handler.pausingCapture(99.0));
        for (int i = 0; i < 3; ++i)
            rig.sendRamp(11025);
        EXPECT_DOUBLE_EQ(0.75, rig.handler.pauseBufferLength());
        EXPECT_DOUBLE_EQ(0.5, rig.handler.maxSecondsRecorded()) << "held, not written";
        testing::internal::CaptureStderr();
        rig.handler.pauseCapture(c.pausePoint);
        std::string err = testing::internal::GetCapturedStderr();
        int lines = 0;
        for (size_t p = err.find("---catching up wav\n"); p != std::string::npos;
             p = err.find("---catching up wav\n", p + 1))
            ++lines;
        EXPECT_EQ(c.catchUpLines, lines);
        char total[64];
        std::snprintf(total, sizeof total, "%g", double(c.frames) / kRate);
        std::ostringstream expected;
        expected << "num wav seconds:" << double(c.frames) / kRate << "\n";
        EXPECT_NE(std::string::npos, err.find(expected.str())) << err;
        EXPECT_EQ(0, rig.handler.pauseBufferLength());
        EXPECT_DOUBLE_EQ(double(c.frames) / kRate, rig.handler.maxSecondsRecorded());
        // After the pause events are written at once again.
        rig.handler.unpauseCapture();
        auto more = ramp(1000000, 100);
        rig.send(more.data(), more.size() * 4);
        rig.handler.stopCapture();
        auto samples = decoded(rig.path);
        ASSERT_EQ(size_t(c.frames + 100) * 2, samples.size());
        std::vector<float> before(samples.begin(), samples.begin() + c.frames * 2);
        EXPECT_EQ(ramp(0, size_t(c.frames)), before);
        EXPECT_EQ(1000000.0f / 1048576.0f, samples[size_t(c.frames) * 2]);
    }
}

// A pause that timed out never reaches pauseCapture: the unpause that
// follows writes what was held, and later sound is written at once.
TEST(WavCaptureHandler, UnpauseAfterATimedOutPauseWritesWhatWasHeld)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"));
    rig.handler.startCapture();
    rig.sendRamp(1000);
    rig.handler.pausingCapture(0);
    rig.sendRamp(1000);
    rig.handler.unpauseCapture();
    rig.sendRamp(1000);
    EXPECT_EQ(0, rig.handler.pauseBufferLength());
    rig.handler.stopCapture();
    EXPECT_EQ(ramp(0, 3000), decoded(rig.path));
}

// Past the limit the file stops growing (its RIFF sizes would wrap past
// 4 GiB); the host hears of it once, with "%wavLimit".
TEST(WavCaptureHandler, TheDataStopsAtTheLimitAndTheHostIsToldOnce)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"), 0.5);
    rig.handler.startCapture();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    rig.sendRamp(22000);
    std::string before = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    rig.sendRamp(2048); // carries the sound past 0.5 s
    rig.sendRamp(2048);
    rig.handler.pausingCapture(0);
    rig.sendRamp(2048);
    rig.handler.pauseCapture(10);
    rig.handler.unpauseCapture();
    rig.sendRamp(2048);
    std::string after = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", before);
    EXPECT_EQ("%wavLimit\n", after);
    EXPECT_NE(std::string::npos, err.find("the sound after it is not written")) << err;
    EXPECT_DOUBLE_EQ((22000 + 4 * 2048) / 44100.0, rig.handler.maxSecondsRecorded()) << "time goes on";
    rig.handler.stopCapture();
    EXPECT_EQ(22050, soxiFrames(rig.path));
    EXPECT_EQ(ramp(0, 22050), decoded(rig.path));
}

uint32_t dataSizeField(std::string const& path)
{
    std::string bytes = zeltest::readFile(path);
    size_t at = bytes.find("data");
    uint32_t size = 0;
    if (at != std::string::npos && at + 8 <= bytes.size())
        std::memcpy(&size, bytes.data() + at + 4, 4);
    return size;
}

TEST(WavCaptureHandler, TheHeaderIsSyncedAfterEveryTwoSecondsOfSound)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"));
    rig.handler.startCapture();
    std::vector<uint32_t> stated; // the data size in the header after each event of 0.1 s
    for (int i = 0; i < 60; ++i) {
        rig.sendRamp(4410);
        stated.push_back(dataSizeField(rig.path));
    }
    const uint32_t bytesPerEvent = 4410 * 8;
    // Synced at the events that carried the sound past 2.0 and 4.0 s (the 21st and the 41st).
    const std::vector<std::pair<int, uint32_t>> expected = {
        {1, 0}, {20, 0}, {21, 21 * bytesPerEvent}, {40, 21 * bytesPerEvent}, {41, 41 * bytesPerEvent},
        {60, 41 * bytesPerEvent}};
    for (auto const& [event, size] : expected)
        EXPECT_EQ(size, stated[size_t(event - 1)]) << "after event " << event;
    rig.handler.stopCapture();
    EXPECT_EQ(60u * 4410u * 8u, dataSizeField(rig.path)) << "complete once closed";
}

TEST(WavCaptureHandler, RecoverTurnsACopyTakenMidRecordingIntoAFileSoxiReads)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"));
    rig.handler.startCapture();
    for (int i = 0; i < 25; ++i)
        rig.sendRamp(4410); // 2.5 s: synced at 2.1 s, 0.4 s more after it
    std::string copy = dir.file("copy.wav");
    std::filesystem::copy_file(rig.path, copy);
    std::string cut = dir.file("cut.wav");
    std::string bytes = zeltest::readFile(copy);
    zeltest::writeFile(cut, bytes.substr(0, bytes.size() - 3)); // ends inside a frame
    ::chmod(copy.c_str(), 0640);
    rig.handler.stopCapture();

    EXPECT_EQ(uint32_t(21 * 4410 * 8), dataSizeField(copy)) << "the copy's header lags behind its sound";
    ASSERT_TRUE(WavCaptureHandler::recover(copy));
    EXPECT_EQ(25 * 4410, soxiFrames(copy));
    EXPECT_EQ("Floating Point PCM", soxi("-e", copy));
    EXPECT_EQ(ramp(0, 25 * 4410), decoded(copy));
    struct stat st {};
    ::stat(copy.c_str(), &st);
    EXPECT_EQ(0640u, st.st_mode & 0777) << "the file keeps its mode";

    ASSERT_TRUE(WavCaptureHandler::recover(cut));
    EXPECT_EQ(25 * 4410 - 1, soxiFrames(cut)) << "whole frames only";

    // What is not such a WAV file is refused and left as it is.
    std::string text = dir.file("notes.wav");
    zeltest::writeFile(text, "RIFF....WAVEjunk");
    EXPECT_FALSE(WavCaptureHandler::recover(text));
    EXPECT_EQ("RIFF....WAVEjunk", zeltest::readFile(text));
    EXPECT_FALSE(WavCaptureHandler::recover(dir.file("missing.wav")));
    std::string other = dir.file("mono.wav");
    ASSERT_EQ(0, zeltest::run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", other, "trim", "0", "0.1"}).exitCode);
    const std::string monoBytes = zeltest::readFile(other);
    EXPECT_FALSE(WavCaptureHandler::recover(other));
    EXPECT_EQ(monoBytes, zeltest::readFile(other));
    for (auto const& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(std::string::npos, entry.path().string().find(".recovering-")) << "no temporary file left";
}

TEST(WavCaptureHandler, InputsAndTheFilesLife)
{
    zeltest::TempDir dir;
    std::string path = dir.file("audiotrack0.wav");
    {
        WavCaptureHandler handler(path);
        handler.retain();
        handler.startCapture(); // no input yet: no file
        handler.stopCapture();
        EXPECT_FALSE(std::filesystem::exists(path));
        qttest::ToneInput first(2, kRate, 32), second(2, kRate, 32);
        handler.addInput(&first);
        EXPECT_THROW(handler.addInput(&second), ZELException);
        zeltest::writeFile(path, std::string(5000, 'x'));
        handler.startCapture();
        EXPECT_EQ(0, handler.maxSecondsRecorded());
        // Destroyed while open: the file is closed, complete.
    }
    EXPECT_EQ(0, soxiFrames(path)) << "the old file was replaced";
    WavCaptureHandler nowhere(dir.file("no/such/folder/audiotrack0.wav"));
    nowhere.retain();
    qttest::ToneInput input(2, kRate, 32);
    nowhere.addInput(&input);
    testing::internal::CaptureStderr();
    EXPECT_THROW(nowhere.startCapture(), SetupException);
    testing::internal::GetCapturedStderr();
}

// The input's thread sends events while the Recorder's thread negotiates
// pauses: every frame in the file is whole and in order, the ramp runs on
// within each stretch between pauses.
TEST(WavCaptureHandlerThreads, EventsFromTheInputsThreadWhilePausesAreNegotiated)
{
    zeltest::TempDir dir;
    WavRig rig(dir.file("audiotrack0.wav"));
    rig.handler.startCapture();
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int i = 0; i < 400; ++i) {
            rig.sendRamp(333); // not a multiple of anything the cuts use
            if (i % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    int pauses = 0;
    while (!done.load()) {
        double at = rig.handler.pausingCapture(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        double held = rig.handler.pauseBufferLength();
        EXPECT_LE(rig.handler.minSecondsRecorded(), at + 1e-9);
        testing::internal::CaptureStderr();
        rig.handler.pauseCapture(at + held / 2);
        testing::internal::GetCapturedStderr();
        rig.handler.unpauseCapture();
        ++pauses;
    }
    input.join();
    rig.sendRamp(1000); // however the pauses fell, these follow the rest in the file
    rig.handler.stopCapture();
    EXPECT_GT(pauses, 0);
    auto samples = decoded(rig.path);
    ASSERT_GE(samples.size(), 2000u);
    EXPECT_EQ(ramp(rig.sent - 1000, 1000), std::vector<float>(samples.end() - 2000, samples.end()));
    EXPECT_EQ(soxiFrames(rig.path) * 2, (long long)samples.size());
    for (size_t f = 0; f < samples.size() / 2; ++f) {
        ASSERT_EQ(-samples[2 * f], samples[2 * f + 1]) << "frame " << f << " is whole";
        if (f > 0) {
            ASSERT_GT(samples[2 * f], samples[2 * f - 2]) << "frame " << f << " in order";
        }
    }
}

TEST(WavCaptureHandlerDeathTest, TheEncodedPacketEventIsABrokenInvariant)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WavCaptureHandler handler("/nonexistent/audiotrack0.wav");
    handler.retain();
    EXPECT_DEATH(handler.audioEvent(nullptr, nullptr, 0, nullptr, 0, 0, nullptr), "false");
}

} // namespace
