// The audio handler's pause catch-up, its per-input state, and the sound
// track's frame counting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "output/quicktime/QTAudioTestSupport.h"
#include "QTTestMovie.h"
#include "ZELCapture/AudioLevelContainer.h"
#include "ZELCapture/ZELException.h"
#include "output/quicktime/QTAudioHandler.h"
#include "output/quicktime/QTAudioTrack.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"

using namespace qttest;
using ZELCapture::QTAudioHandler;

namespace {

constexpr unsigned kRate = 44100;

struct Fixture {
    zeltest::TempDir dir;
    WriterHolder w{dir.file("m.mov"), true, dir.file("m.bif")};
    ToneInput input{2, kRate, 32};
    SoundDescription** desc = floatDescription(2, kRate);
    QTAudioHandler handler{w.writer, kAudioFormatMPEG4AAC};
    size_t frame = 0;
    Fixture()
    {
        handler.setIsCompressed(false);
        handler.addInput(&input);
        w->start();
    }
    ~Fixture() { DisposeHandle(reinterpret_cast<Handle>(desc)); }
    void event(size_t frames, ToneInput* from = nullptr)
    {
        auto s = tone(440, kRate, frame, frames);
        handler.audioEvent(from ? from : &input, reinterpret_cast<short*>(s.data()), unsigned(s.size() * 4), desc);
        frame += frames;
    }
    // Stops the movie and answers the sound frames its one track holds, as
    // ffprobe reads them from the file (every stored sample, edits aside).
    int64_t storedFrames()
    {
        w.stop();
        int64_t frames = 0;
        for (auto const& p : zeltest::probePackets(dir.file("m.mov")))
            frames += p.duration;
        return frames;
    }
};

struct CatchUpCase {
    const char* name;
    double recordedBefore;       // seconds written before the pause
    std::vector<double> held;    // seconds of each held event
    double pausePoint;
    double recordedAfter;
    int caughtUp;                // "---catching up qt audio" lines
};

class PauseCatchUp : public ::testing::TestWithParam<CatchUpCase> {};

TEST_P(PauseCatchUp, WritesWholeEventsThenCutsOneAndDropsTheRest)
{
    CatchUpCase c = GetParam();
    Fixture f;
    f.event(size_t(std::lround(c.recordedBefore * kRate)));
    EXPECT_DOUBLE_EQ(c.recordedBefore, f.handler.pausingCapture(0));
    for (double seconds : c.held)
        f.event(size_t(std::lround(seconds * kRate)));
    testing::internal::CaptureStdout();
    f.handler.pauseCapture(c.pausePoint);
    std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("---catching up qt audio\n", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(size_t(c.caughtUp), lines);
    EXPECT_NEAR(c.recordedAfter, f.handler.maxSecondsRecorded(), 1e-9);
    EXPECT_DOUBLE_EQ(0.0, f.handler.pauseBufferLength());
    // After the catch-up events are written directly again.
    f.event(441);
    EXPECT_NEAR(c.recordedAfter + 0.01, f.handler.minSecondsRecorded(), 1e-9);
    // The track's media holds exactly what the handler counted: the cut
    // event's frames up to the pause point and none of the dropped ones.
    EXPECT_EQ(std::lround(c.recordedAfter * kRate) + 441, f.storedFrames());
}

INSTANTIATE_TEST_SUITE_P(
    CatchUp, PauseCatchUp,
    ::testing::Values(
        // 0.75 s whole, then ceil(44100 x 0.125) = 5513 frames, the third dropped.
        CatchUpCase{"CutInTheSecondEvent", 0.5, {0.25, 0.25, 0.25}, 0.875, 0.5 + 0.25 + 5513.0 / kRate, 2},
        CatchUpCase{"PointAtTheRecordedTime", 0.5, {0.25, 0.25}, 0.5, 0.5, 0},
        CatchUpCase{"PointBelowTheRecordedTime", 0.5, {0.25}, 0.25, 0.5, 0},
        CatchUpCase{"EverythingHeldFits", 0.5, {0.25, 0.25}, 2.0, 1.0, 2},
        CatchUpCase{"NothingHeld", 0.5, {}, 0.875, 0.5, 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(AudioHandler, AnUnpauseWhileHoldingWritesWhatWasHeld)
{
    Fixture f;
    f.event(4410);
    f.handler.pausingCapture(0);
    f.event(4410);
    f.event(4410);
    EXPECT_NEAR(0.2, f.handler.pauseBufferLength(), 1e-9);
    f.handler.unpauseCapture(); // the pause timed out: no pauseCapture came
    EXPECT_NEAR(0.3, f.handler.maxSecondsRecorded(), 1e-9);
    EXPECT_DOUBLE_EQ(0.0, f.handler.pauseBufferLength());
    f.event(4410); // written directly: the hold-back is over
    EXPECT_NEAR(0.4, f.handler.maxSecondsRecorded(), 1e-9);
}

TEST(AudioHandler, EachInputHasItsOwnTrackEncoderAndCount)
{
    zeltest::TempDir dir;
    std::string path = dir.file("two.mov");
    ToneInput a(2, kRate, 32, "a"), b(2, kRate, 32, "b");
    SoundDescription** desc = floatDescription(2, kRate);
    auto* levels = new ZELCapture::AudioLevelContainer;
    levels->retain();
    {
        WriterHolder w(path, false);
        QTAudioHandler handler(w.writer, kAudioFormatAppleLossless);
        handler.setLevelContainer(levels);
        handler.addInput(&a);
        handler.addInput(&b);
        w->start();
        // a: a 440 Hz tone of 1 s; b: silence of 0.5 s, interleaved.
        for (size_t at = 0; at < kRate; at += 4410) {
            auto s = tone(440, kRate, at, 4410);
            handler.audioEvent(&a, reinterpret_cast<short*>(s.data()), unsigned(s.size() * 4), desc);
            if (at < kRate / 2) {
                std::vector<float> quiet(4410 * 2, 0.0f);
                handler.audioEvent(&b, reinterpret_cast<short*>(quiet.data()), unsigned(quiet.size() * 4), desc);
            }
        }
        EXPECT_NEAR(1.0, handler.maxSecondsRecorded(), 1e-9);
        EXPECT_NEAR(0.5, handler.minSecondsRecorded(), 1e-9);
        EXPECT_NEAR(-6.02, levels->levelForDevice("a"), 0.1);
        EXPECT_LT(levels->levelForDevice("b"), -100.0f);
        w->flushTrackDataToDisk();
        w->finalizeTracksWithTrackMediaDuration();
        w->finalizeMovie();
    }
    levels->release();
    DisposeHandle(reinterpret_cast<Handle>(desc));
    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(2u, streams.size());
    // Whole 4096-frame packets of each input's own sound.
    std::map<int, int64_t> frames;
    for (auto const& p : zeltest::probePackets(path))
        frames[p.stream] += p.duration;
    EXPECT_EQ(int64_t(kRate / 4096 * 4096), frames[0]);
    EXPECT_EQ(int64_t(kRate / 2 / 4096 * 4096), frames[1]);
    auto r = zeltest::run({"ffmpeg", "-v", "error", "-ignore_editlist", "1", "-i", path, "-map", "0:a:1", "-f",
                           "s16le", "-"});
    ASSERT_EQ(0, r.exitCode);
    EXPECT_EQ(std::string(r.output.size(), '\0'), r.output); // b's track holds only b's silence
}

TEST(AudioHandler, UncompressedFramesSplitAcrossEventsAreJoined)
{
    zeltest::TempDir dir;
    std::string path = dir.file("pcm.mov");
    ToneInput input(2, kRate, 32);
    SoundDescription** desc = floatDescription(2, kRate);
    auto s = tone(440, kRate, 0, 3000);
    {
        WriterHolder w(path, false);
        QTAudioHandler handler(w.writer, kAudioFormatMPEG4AAC);
        handler.setIsCompressed(false);
        handler.addInput(&input);
        w->start();
        auto bytes = reinterpret_cast<unsigned char*>(s.data());
        // 8-byte frames in pieces of 1001, 3000 and the rest.
        unsigned sizes[] = {1001, 3000, unsigned(s.size() * 4 - 4001)};
        unsigned at = 0;
        for (unsigned n : sizes) {
            handler.audioEvent(&input, reinterpret_cast<short*>(bytes + at), n, desc);
            at += n;
        }
        EXPECT_NEAR(3000.0 / kRate, handler.maxSecondsRecorded(), 1e-9);
        w->finalizeTracksWithTrackMediaDuration();
        w->finalizeMovie();
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
    std::string decoded = decodeSound(path, "f32le");
    ASSERT_EQ(s.size() * 4, decoded.size());
    EXPECT_EQ(0, std::memcmp(s.data(), decoded.data(), decoded.size()));
}

struct BufferCase {
    const char* name;
    bool floatSound;
    int bytes;
    int64_t frames; // -1: refused
};

class WriteBuffer : public ::testing::TestWithParam<BufferCase> {};

// The track was made for 16-bit stereo; the frame size comes from the sound's description.
TEST_P(WriteBuffer, CountsFramesOfTheDescribedSound)
{
    BufferCase c = GetParam();
    zeltest::TempDir dir;
    WriterHolder w(dir.file("m.mov"), true, dir.file("m.bif"));
    QTAudioTrack* track = w->createAudioTrack(2, kRate, 16, kAudioFormatLinearPCM);
    SoundDescription** desc = c.floatSound ? floatDescription(2, kRate) : int16Description(2, kRate);
    std::vector<short> data(size_t(c.bytes / 2 + 1));
    w->start();
    if (c.frames < 0) {
        EXPECT_THROW(track->writeBuffer(data.data(), c.bytes, desc), ZELException);
        EXPECT_EQ(0, GetMediaDuration(GetTrackMedia(track->track())));
    } else {
        track->writeBuffer(data.data(), c.bytes, desc);
        EXPECT_EQ(c.frames, GetMediaDuration(GetTrackMedia(track->track())));
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

INSTANTIATE_TEST_SUITE_P(BufferFrames, WriteBuffer,
                         ::testing::Values(BufferCase{"Int16Stereo", false, 4096, 1024},
                                           BufferCase{"FloatStereo", true, 4096, 512},
                                           BufferCase{"PartFrame", true, 4100, -1},
                                           BufferCase{"Int16PartFrame", false, 4098, -1}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(AudioTrack, ATrackFromSettingsRefusesUncompressedBuffersAndKeepsNoRecords)
{
    zeltest::TempDir dir;
    std::string recovery = dir.file("m.bif");
    WriterHolder w(dir.file("m.mov"), true, recovery);
    ComponentInstance ci = nullptr;
    ASSERT_EQ(noErr, OpenADefaultComponent(FOUR_CHAR_CODE("scdi"), FOUR_CHAR_CODE("audi"), &ci));
    AudioStreamBasicDescription out{44100, kAudioFormatMPEG4AAC, 0, 0, 1024, 0, 2, 0, 0};
    QTSetComponentProperty(ci, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("osbd"), 40, &out);
    QTAtomContainer settings = nullptr;
    ASSERT_EQ(noErr, SCGetSettingsAsAtomContainer(ci, &settings));
    CloseComponent(ci);
    QTAudioTrack* track = w->createAudioTrack(settings);
    DisposeHandle(settings);
    EXPECT_EQ(44100, GetMediaTimeScale(GetTrackMedia(track->track())));
    SoundDescription** desc = floatDescription(2, kRate);
    std::vector<short> data(4096);
    w->start();
    EXPECT_THROW(track->writeBuffer(data.data(), 8192, desc), ZELException);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    w.stop();
    EXPECT_EQ(12u, zeltest::readFile(recovery).size());
}

TEST(AudioTrack, CompressedBuffersBecomeOneSampleAndRecordPerPacket)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov"), recovery = dir.file("m.bif");
    {
        WriterHolder w(path, true, recovery);
        QTAudioTrack* track = w->createAudioTrack(2, kRate, 16, kAudioFormatMPEG4AAC);
        AudioStreamBasicDescription f{kRate, FOUR_CHAR_CODE("QDM2"), 0, 0, 2048, 0, 2, 0, 0};
        SoundDescriptionHandle desc = nullptr;
        ASSERT_EQ(noErr, QTSoundDescriptionCreate(&f, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_AnyVersion,
                                                  &desc));
        std::vector<short> data(300);
        AudioStreamPacketDescription packets[3] = {{0, 0, 100}, {100, 0, 200}, {300, 0, 300}};
        CFDataRef list = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(packets), sizeof packets);
        w->start();
        track->writeCompressedBuffer(data.data(), 600, nullptr, list, 0, desc);
        AudioStreamPacketDescription outside = {500, 0, 200};
        CFDataRef bad = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(&outside), sizeof outside);
        EXPECT_THROW(track->writeCompressedBuffer(data.data(), 600, nullptr, bad, 0, desc), ZELException);
        CFRelease(bad);
        CFRelease(list);
        EXPECT_EQ(3 * 2048, GetMediaDuration(GetTrackMedia(track->track())));
        DisposeHandle(reinterpret_cast<Handle>(desc));
        w.stop();
    }
    auto rcv = zeltest::readRecoveryFile(recovery);
    size_t samples = 0;
    for (auto const& r : rcv.records)
        samples += r.label == "QTAS";
    EXPECT_EQ(3u, samples);
}

} // namespace

namespace {

// Two inputs' threads send events while the Recorder's thread negotiates pauses.
TEST(AudioHandlerThreads, EventsFromTwoThreadsAndPausesFromAThird)
{
    zeltest::TempDir dir;
    ToneInput a(2, kRate, 32, "a"), b(2, kRate, 32, "b");
    SoundDescription** desc = floatDescription(2, kRate);
    {
        WriterHolder w(dir.file("m.mov"), true, dir.file("m.bif"));
        QTAudioHandler handler(w.writer, kAudioFormatMPEG4AAC);
        handler.addInput(&a);
        handler.addInput(&b);
        w->start();
        auto send = [&](ToneInput* input) {
            auto s = tone(440, kRate, 0, 1024);
            for (int i = 0; i < 100; ++i)
                handler.audioEvent(input, reinterpret_cast<short*>(s.data()), unsigned(s.size() * 4), desc);
        };
        std::thread ta(send, &a), tb(send, &b);
        for (int i = 0; i < 20; ++i) {
            double point = handler.pausingCapture(0) + 0.01;
            handler.pauseBufferLength();
            handler.pauseCapture(point);
        }
        ta.join();
        tb.join();
        EXPECT_GT(handler.minSecondsRecorded(), 0.0);
        EXPECT_LE(handler.maxSecondsRecorded(), 100 * 1024.0 / kRate + 1e-9);
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

} // namespace
