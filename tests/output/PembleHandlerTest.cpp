// The zel2 controller read back with ffprobe and the cursor-stream readers:
// frames passed through unchanged as zel2 samples, the cursor-image stream
// only when asked for, the pause protocol (also a pause that times out), and
// a stop without a start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ZELCapture/ZELException.h"
#include "output/PembleHandler.h"
#include "platform/cursordata/CursorDataReader.h"
#include "support/MovieProbe.h"
#include "support/TestSupport.h"

#include "EncodedControllerKit.h"

using namespace controllertest;

namespace {

struct Zel2Movie {
    zeltest::TempDir dir;
    std::string path = dir.file("screen.mov");
    std::string cursorPath;
    ScreenSource source;
    PembleHandler* capture;
    explicit Zel2Movie(bool withCursorStream)
        : cursorPath(withCursorStream ? dir.file("cursorImageData.dat") : ""),
          capture(new PembleHandler(path, cursorPath, kWidth, kHeight, 90, kBGRA, "", FOUR_CHAR_CODE("aacl")))
    {
        capture->retain();
        testing::internal::CaptureStdout();
        capture->addInput(static_cast<VideoEventIssuer*>(&source));
        EXPECT_EQ("PembleHandler::addInput\n", testing::internal::GetCapturedStdout());
    }
    ~Zel2Movie() { capture->release(); }
    PembleHandler* operator->() { return capture; }
    // Frames whose bytes tell their number; every fourth carries a new cursor.
    void frames(int count, float rate = 30)
    {
        for (int i = 0; i < count; ++i, ++sent) {
            auto frame = encodedFrame("zel2 frame " + std::to_string(sent), 1, rate, sent == 0,
                                      uint32_t(1 + sent / 4));
            capture->videoEvent(&source, frame.get());
        }
    }
    int sent = 0;
};

std::vector<std::string> samples(std::string const& path)
{
    std::vector<std::string> out;
    for (auto const& p : zeltest::probePackets(path, true))
        if (p.stream == 0)
            out.push_back(p.data);
    return out;
}

ZELCursorData::CursorStream cursorStream(std::string const& path)
{
    const std::string bytes = zeltest::readFile(path);
    ZELCursorData::CursorStream stream;
    EXPECT_EQ(ZELCursorData::ReadResult::ok,
              ZELCursorData::readCursorStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &stream));
    return stream;
}

// The samples are the frames' own bytes, in order, under the codec tag
// 'zel2'; the cursor stream, when asked for, has one event per frame.
TEST(PembleHandler, PassesFramesThroughAndWritesTheCursorStreamWhenAskedFor)
{
    for (bool withCursorStream : {false, true}) {
        SCOPED_TRACE(withCursorStream ? "with a cursor stream" : "without");
        Zel2Movie movie(withCursorStream);
        movie->startCapture();
        movie.frames(9);
        EXPECT_EQ(9, movie->getNumScreenFramesWritten());
        EXPECT_DOUBLE_EQ(0.0, movie->pausingCapture(0.3)) << "the zel2 controller leaves the pause point";
        movie->pauseCapture(0.3);
        movie->unpauseCapture(); // a new writer actor
        movie.frames(3);
        movie->stopCapture();
        movie->stopCapture(); // harmless

        auto streams = zeltest::probeStreams(movie.path);
        ASSERT_GE(streams.size(), 1u);
        EXPECT_EQ("zel2", streams[0]["codec_tag_string"]);
        const auto written = samples(movie.path);
        ASSERT_EQ(12u, written.size());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ("zel2 frame " + std::to_string(i), written[size_t(i)]);
        auto packets = zeltest::probePackets(movie.path);
        EXPECT_TRUE(packets[0].key);
        EXPECT_FALSE(packets[1].key);

        std::ifstream cursorFile(movie.dir.file("cursorImageData.dat"));
        EXPECT_EQ(withCursorStream, bool(cursorFile));
        if (withCursorStream) {
            auto stream = cursorStream(movie.cursorPath);
            ASSERT_EQ(1u, stream.recordings.size());
            auto const& events = stream.recordings[0].events;
            ASSERT_EQ(12u, events.size());
            for (size_t i = 0; i < events.size(); ++i) {
                EXPECT_EQ(int64_t(1 + i / 4), events[i].cursorId) << i;
                EXPECT_EQ(int64_t(i), events[i].time) << i;
                EXPECT_EQ(255u, events[i].visibility);
            }
            EXPECT_TRUE(stream.recordings[0].stopped);
        }
    }
}

// The disk fills as the recording stops: the writer actor fails to write the
// last frame after the handler's thread gave it over, so no later frame can
// report it. The stop fails with it, and the movie holds what came before.
TEST(PembleHandler, ASampleThatFailsAfterTheLastFrameFailsTheStopAndTheMovieKeepsTheRest)
{
    zeltest::TempDir dir;
    const std::string path = dir.file("screen.mov");
    // The recording runs in a child of its own (its threads with it), where
    // the file-size limit stands for the full disk.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(30); // a hang ends the child, not the test run
        signal(SIGXFSZ, SIG_IGN);
        ScreenSource source;
        auto* movie = new PembleHandler(path, "", kWidth, kHeight, 90, kBGRA, "", FOUR_CHAR_CODE("aacl"));
        movie->retain();
        movie->addInput(static_cast<VideoEventIssuer*>(&source));
        movie->startCapture();
        for (int i = 0; i < 3; ++i) {
            auto frame = encodedFrame("zel2 frame " + std::to_string(i), 1, 30, i == 0);
            movie->videoEvent(&source, frame.get());
        }
        movie->pausingCapture(0.1);
        movie->pauseCapture(0.1); // the three frames are in the file now
        movie->unpauseCapture();
        // Room for the movie resource, not for the last frame.
        const rlim_t room = rlim_t(std::filesystem::file_size(path)) + 16 * 1024;
        rlimit limit{room, room};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto last = encodedFrame(std::string(256 * 1024, 'z'), 1, 30, false);
        movie->videoEvent(&source, last.get());
        try {
            movie->stopCapture();
        } catch (ZELException const& e) {
            _exit(std::string(e.what()).find("writing the video track failed: ") == 0 ? 0 : 2);
        } catch (...) {
            _exit(3);
        }
        _exit(1); // the stop said nothing of the lost frame
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: a clean stop; 2, 3: another failure";
    const auto kept = samples(path);
    ASSERT_EQ(3u, kept.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("zel2 frame " + std::to_string(i), kept[size_t(i)]);
}

// A pause whose inputs never paused ends with an unpause and no pauseCapture:
// the held frames are written through the writer that still runs.
TEST(PembleHandler, AnUnpauseAfterATimedOutPauseWritesTheHeldFrames)
{
    Zel2Movie movie(false);
    movie->startCapture();
    movie.frames(4);
    movie->pausingCapture(0.1);
    movie.frames(3);
    EXPECT_NEAR(0.0, movie->pauseBufferLength(), 1e-9) << "no sound held: the smaller is 0";
    movie->unpauseCapture();
    movie.frames(2);
    movie->stopCapture();
    const auto written = samples(movie.path);
    ASSERT_EQ(9u, written.size());
    EXPECT_EQ("zel2 frame 6", written[6]);
}

// Sound goes into its own track; the longer of video and sound is the
// maximum, the shorter the minimum.
TEST(PembleHandler, SoundAndVideoMeetInOneMovie)
{
    Zel2Movie movie(false);
    Tone tone;
    movie->addInput(&tone.input);
    movie->startCapture();
    movie.frames(30, 10);
    tone.play(*movie.capture, 2.5);
    EXPECT_NEAR(3.0, movie->maxSecondsRecorded(), 1e-6);
    EXPECT_NEAR(2.5, movie->minSecondsRecorded(), 1e-3);
    movie->stopCapture();
    auto streams = zeltest::probeStreams(movie.path);
    ASSERT_EQ(2u, streams.size());
    EXPECT_EQ("audio", streams[1]["codec_type"]);
}

// Without a start there is nothing to stop: the movie is not finalized (a
// host that never started leaves no finished movie). A screen frame of the
// wrong kind is only reported.
TEST(PembleHandler, AStopWithoutAStartDoesNothing)
{
    Zel2Movie movie(true);
    tagZELImageFormat format{kWidth, kHeight, kBGRA, 4};
    CaptureBuffer slot(&format, CaptureBuffer::kWithFrame);
    testing::internal::CaptureStdout();
    movie->videoEvent(&movie.source, &slot);
    EXPECT_EQ("PembleHandler::videoEvent1\n", testing::internal::GetCapturedStdout());
    movie->stopCapture();
    EXPECT_ANY_THROW(zeltest::probeStreams(movie.path)) << "no movie resource was written";
}

} // namespace
