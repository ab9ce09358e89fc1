// The movie writer's life cycle, its shortest-segment rule and its recovery file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "QTTestMovie.h"
#include "ZELCapture/ZELException.h"
#include "output/quicktime/QTRecoveryWriterFile.h"
#include "support/MovieProbe.h"
#include "support/RecoveryFile.h"

using namespace qttest;

namespace {

ImageDescription** karvDescription()
{
    ImageDescription** desc = nullptr;
    ZELCapture::ImageDescriptionUtil::makeImageDescription(kWidth, kHeight, 4, 1, 32, FOUR_CHAR_CODE("KARV"), &desc);
    return desc;
}

void writeFrames(QTICMVideoTrack* track, ImageDescription** desc, int count, long long duration)
{
    for (int i = 0; i < count; ++i) {
        auto s = karvSample(i, 50);
        track->writeSample(s.data(), 50, duration, desc, 0, 0);
    }
}

TEST(QTWriter, EveryTrackGetsTheShortestSegmentAtPauseAndStop)
{
    zeltest::TempDir dir;
    std::string path = dir.file("two.mov");
    ImageDescription** desc = karvDescription();
    {
        WriterHolder w(path, false);
        QTICMVideoTrack* a = w.addPrecompressedTrack();
        QTICMVideoTrack* b = w.addPrecompressedTrack();
        EXPECT_EQ(0u, a->index());
        EXPECT_EQ(1u, b->index());
        w->start();
        writeFrames(a, desc, 30, 3000); // 3.0 s
        writeFrames(b, desc, 25, 3000); // 2.5 s
        TimeRecord shortest = w->getShortestTrackTimeRecord();
        EXPECT_EQ(1500, shortest.value);
        EXPECT_EQ(600, shortest.scale);
        w.pause();
        w->unpauseTracks();
        writeFrames(a, desc, 10, 3000); // 1.0 s each
        writeFrames(b, desc, 10, 3000);
        w.stop();
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
    auto edits = zeltest::probeEditLists(path);
    ASSERT_EQ(2u, edits.size());
    for (auto const& track : edits) {
        ASSERT_EQ(2u, track.size());
        EXPECT_EQ(1500, track[0].duration);
        EXPECT_EQ(0, track[0].mediaTime);
        EXPECT_EQ(600, track[1].duration);
    }
    EXPECT_EQ(90000, edits[0][1].mediaTime); // the 0.5 s of a's first segment stays out
    EXPECT_EQ(75000, edits[1][1].mediaTime);
}

TEST(QTWriter, WithoutTracksTheShortestIsTheLargestValueAndTheMovieIsEmpty)
{
    zeltest::TempDir dir;
    std::string path = dir.file("empty.mov");
    zeltest::writeFile(path, std::string(50000, 'x')); // replaced
    {
        WriterHolder w(path, false);
        EXPECT_EQ(0x7FFFFFFF, w->getShortestTrackTimeRecord().value);
        w->start();
        w.pause();
        w->unpauseTracks();
        w.stop();
    }
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(0, zeltest::run({"ffprobe", "-v", "error", path}).exitCode);
}

TEST(QTWriter, FinalizingTwiceIsHarmlessAndLaterCallsThrow)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov");
    WriterHolder w(path, false);
    QTICMVideoTrack* track = w.addPrecompressedTrack();
    ImageDescription** desc = karvDescription();
    w->start();
    writeFrames(track, desc, 3, 2000);
    w.stop();
    auto size = std::filesystem::file_size(path);
    EXPECT_NO_THROW(w->finalizeMovie());
    EXPECT_TRUE(w->isFinalized());
    EXPECT_EQ(size, std::filesystem::file_size(path));
    EXPECT_THROW(w->start(), ZELException);
    EXPECT_THROW(w->pauseTracksWithShortestTrackMediaDuration(), ZELException);
    EXPECT_THROW(w->unpauseTracks(), ZELException);
    EXPECT_THROW(w->flushTrackDataToDisk(), ZELException);
    EXPECT_THROW(w->finalizeTracksWithTrackMediaDuration(), ZELException);
    EXPECT_THROW(w.addPrecompressedTrack(), ZELException);
    // A track of the finalized movie refuses samples instead of writing into freed state.
    auto s = karvSample(9, 50);
    EXPECT_THROW(track->writeSample(s.data(), 50, 2000, desc, 0, 0), ZELException);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    EXPECT_EQ(3u, zeltest::probePackets(path).size());
}

TEST(QTWriter, SetUpFailures)
{
    zeltest::TempDir dir;
    try {
        QTWriter w(dir.file("no/such/folder/m.mov"), 8, 8, false, nullptr);
        FAIL();
    } catch (SetupException const& e) {
        EXPECT_EQ(std::string("Unable to create movie file., errCode = 0"), e.what());
    }
    // The recovery file's failure names the file and the reason, and the
    // movie file made just before it goes again.
    try {
        QTWriter w(dir.file("m.mov"), 8, 8, true, dir.file("missing/screen.bif").c_str());
        FAIL();
    } catch (ZELException const& e) {
        EXPECT_EQ("Error creating recovery file \"" + dir.file("missing/screen.bif") + "\": No such file or directory",
                  std::string(e.what()));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.mov")));
}

// A writer that never got a sample leaves no file without streams behind,
// however its recording ended; one that did keeps its files.
TEST(QTWriter, AMovieWithoutSamplesLeavesNoFiles)
{
    struct Case {
        const char* name;
        int samples;
        bool finalize; // through finalizeMovie, or released without
        bool moviePlaysAfter;
        bool filesStay;
    };
    const Case cases[] = {
        {"released without samples", 0, false, false, false},
        {"released after a sample", 1, false, false, true},
        {"finalized after a sample", 1, true, true, true},
    };
    ImageDescription** desc = karvDescription();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::TempDir dir;
        const std::string movie = dir.file("m.mov"), recovery = dir.file("screen.bif");
        {
            WriterHolder w(movie, true, recovery);
            QTICMVideoTrack* track = w.addPrecompressedTrack();
            w->start();
            EXPECT_FALSE(w->holdsSamples());
            writeFrames(track, desc, c.samples, 3000);
            EXPECT_EQ(c.samples > 0, w->holdsSamples());
            if (c.finalize)
                w.stop();
        }
        EXPECT_EQ(c.filesStay, std::filesystem::exists(movie));
        EXPECT_EQ(c.filesStay, std::filesystem::exists(recovery));
        if (c.moviePlaysAfter) {
            EXPECT_EQ(size_t(c.samples), zeltest::probePackets(movie).size());
        }
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));

    // Removing takes only the files this writer made: a file that has taken
    // the movie's place since stays.
    zeltest::TempDir dir;
    const std::string movie = dir.file("m.mov"), recovery = dir.file("screen.bif");
    {
        WriterHolder w(movie, true, recovery);
        std::filesystem::rename(movie, dir.file("moved.mov"));
        zeltest::writeFile(movie, "another program's file");
        w->removeUnusedMovie();
        EXPECT_TRUE(w->isFinalized());
        EXPECT_THROW(w->start(), ZELException);
    }
    EXPECT_EQ("another program's file", zeltest::readFile(movie));
    EXPECT_TRUE(std::filesystem::exists(dir.file("moved.mov")));
    EXPECT_FALSE(std::filesystem::exists(recovery));
}

TEST(RecoveryFile, AMovieWithoutRecoverableTracksHasTheTwelveByteHeader)
{
    zeltest::TempDir dir;
    std::string recovery = dir.file("screen.bif");
    zeltest::writeFile(recovery, std::string(100, 'q')); // truncated
    {
        WriterHolder w(dir.file("m.mov"), true, recovery);
        w->start();
        w.stop();
    }
    std::string bytes = zeltest::readFile(recovery);
    ASSERT_EQ(12u, bytes.size());
    EXPECT_EQ("RCVR", bytes.substr(0, 4));
    uint32_t width, height;
    std::memcpy(&width, bytes.data() + 4, 4);
    std::memcpy(&height, bytes.data() + 8, 4);
    EXPECT_EQ(uint32_t(kWidth), width);
    EXPECT_EQ(uint32_t(kHeight), height);
}

TEST(RecoveryFile, ANonRecoverableWriterWritesNone)
{
    zeltest::TempDir dir;
    {
        WriterHolder w(dir.file("m.mov"), false);
        EXPECT_EQ(nullptr, w->recoveryFile());
        ImageDescription** desc = karvDescription();
        QTICMVideoTrack* track = w.addPrecompressedTrack();
        w->start();
        writeFrames(track, desc, 2, 2000);
        w.stop();
        DisposeHandle(reinterpret_cast<Handle>(desc));
    }
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST(RecoveryFile, RecordsOfTracksWrittenFromTwoThreadsStayWhole)
{
    zeltest::TempDir dir;
    std::string path = dir.file("m.mov"), recovery = dir.file("screen.bif");
    ImageDescription** desc = karvDescription();
    {
        WriterHolder w(path, true, recovery);
        QTICMVideoTrack* a = w.addPrecompressedTrack();
        QTICMVideoTrack* b = w.addPrecompressedTrack();
        w->start();
        std::thread ta([&] { writeFrames(a, desc, 200, 1000); });
        std::thread tb([&] { writeFrames(b, desc, 200, 1000); });
        ta.join();
        tb.join();
        w.stop();
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
    auto rcv = zeltest::readRecoveryFile(recovery);
    EXPECT_FALSE(rcv.cutShort);
    ASSERT_EQ(402u, rcv.records.size()); // two headers, 400 sample records
    auto packets = zeltest::probePackets(path);
    std::map<uint32_t, std::vector<zeltest::RecoveryRecord>> byTrack;
    for (auto const& r : rcv.records)
        if (r.label == "QTVS")
            byTrack[r.index].push_back(r);
    std::map<int, std::vector<zeltest::ProbePacket>> packetsByStream;
    for (auto const& p : packets)
        packetsByStream[p.stream].push_back(p);
    for (uint32_t t = 0; t < 2; ++t) {
        ASSERT_EQ(200u, byTrack[t].size());
        for (size_t i = 0; i < 200; ++i) {
            EXPECT_EQ(packetsByStream[int(t)][i].pos, byTrack[t][i].offset);
            EXPECT_EQ(packetsByStream[int(t)][i].dts, int64_t(byTrack[t][i].decodeTime));
        }
    }
}

} // namespace
