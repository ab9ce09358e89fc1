// The writer's recording: the movie's structure and IDs, sound blocks, the
// movie file with its merge, and what happens when something fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "flash/FlashTestKit.h"
#include "flash/swf/SWFSoundTags.h"
#include "flash/writer/WriterTestKit.h"
#include "support/SWFProbe.h"

using writertest::Picture;
using writertest::WriterMovie;
using zeltest::SWFCheck;

namespace {

bool exists(std::string const& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::vector<int> codesOf(std::vector<zeltest::SWFCheckTag> const& tags)
{
    std::vector<int> out;
    for (auto const& t : tags)
        out.push_back(t.code);
    return out;
}

TEST(Recording, AOneFrameMovieHoldsTheSoundHeadTheFrameRateTheScaleModeAndOnePlacement)
{
    WriterMovie movie(64, 48);
    Picture p(64, 48);
    p.pattern(0, 0, 64, 48, 3);
    ASSERT_EQ(movie.frame(p), 0);
    SWFCheck check = movie.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(codesOf(check.tags), (std::vector<int>{45, 12, 12, 36, 32, 26, 12, 12, 12, 12, 1, 0}))
        << "the recorded frame, then the merge's four variables";
    EXPECT_EQ(check.headerInt("frameCount"), 1);
    EXPECT_EQ(check.headerInt("version"), 8);
    EXPECT_EQ(check.header["stage"], "0,1280,0,1320") << "64 x 48 and the 18-pixel controller band";
    EXPECT_EQ(check.header["fileLength"], check.header["actualLength"]);
    ASSERT_EQ(check.soundHeads.size(), 1u);
    EXPECT_EQ(check.soundHeads[0], "0A1A9D08");
    EXPECT_EQ(check.tags[1].length, 22) << "hxMovieFPS as one push of a name and an integer";
    EXPECT_EQ(check.tags[3].id, 1502);
    EXPECT_EQ(check.tags[4].id, 1501) << "the shape takes its ID before the frame's bitmap";
    EXPECT_EQ(check.tags[5].character, 1501);
    EXPECT_EQ(check.tags[5].depth, 1);
    ASSERT_GE(check.variables.size(), 1u);
    EXPECT_EQ(check.variables[0], (std::pair<std::string, std::string>{"hxMovieFPS", "10"}));
    EXPECT_EQ(check.members, (std::vector<std::pair<std::string, std::string>>{{"Stage.scaleMode", "noScale"}}));
    EXPECT_EQ(check.matchedFrames, 1) << (check.mismatches.empty() ? "" : check.mismatches[0]);
    EXPECT_FALSE(exists(movie.temporary())) << "the temporary movie goes once merged";
}

TEST(Recording, AllowingResizingLeavesTheScaleModeAlone)
{
    WriterMovie movie(16, 16);
    movie.writer.SetAllowResizing(true);
    movie.frame(Picture(16, 16));
    SWFCheck check = movie.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_TRUE(check.members.empty());
    EXPECT_EQ(check.count(12), 5);
}

TEST(Recording, SoundBlocksTakeIDsAndStillFramesAreLoneShowFrames)
{
    WriterMovie movie(32, 32);
    std::vector<unsigned char> sound(4410, 0);
    Picture p(32, 32);
    movie.frame(p);
    EXPECT_EQ(movie.writer.AddAudioChunk(sound.data(), 4410), 0);
    movie.frame(p); // unchanged
    EXPECT_EQ(movie.writer.AddAudioChunk(sound.data(), 4410), 0);
    p.set(5, 5, 0xFFFFFFFFu);
    movie.frame(p);
    SWFCheck check = movie.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(codesOf(check.frame(2)), (std::vector<int>{19, 1})) << "the sound block, and nothing changed";
    EXPECT_EQ(codesOf(check.frame(3)), (std::vector<int>{19, 36, 32, 26, 1}));
    EXPECT_EQ(check.frame(3)[1].id, 1506) << "1503 and 1504 went to the sound blocks, 1505 to the shape";
    EXPECT_EQ(check.frame(3)[2].id, 1505);
    EXPECT_EQ(check.blocksPerFrame, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(check.matchedFrames, 3);
}

TEST(Recording, ASoundChunkIsPaddedWithSilenceAndAnOversizedOneIsRefused)
{
    WriterMovie movie(8, 8);
    std::vector<unsigned char> sound(4411);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = (unsigned char)(i * 37);
    // Sound before the first frame: still only one stream head.
    EXPECT_EQ(movie.writer.AddAudioChunk(sound.data(), 1000), 0);
    movie.frame(Picture(8, 8));
    testing::internal::CaptureStdout();
    EXPECT_EQ(movie.writer.AddAudioChunk(sound.data(), 4411), E_FAIL);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "ShowError with Sound chunk of 4411 bytes refused: one movie frame holds 4410\n");
    movie.writer.CloseFile(false);

    // The block holds the 1000 bytes and 3410 bytes of silence, encoded on their own.
    std::vector<unsigned char> padded(4410, 0);
    std::copy(sound.begin(), sound.begin() + 1000, padded.begin());
    FObjCollection reference;
    MyFDTSoundStreamBlock_ADPCM block(&reference, 2, 1, 0, 2205, padded.data(), 4410, 3);
    FSWFStream expected;
    block.WriteToSWFStream(&expected);
    std::string bytes = zeltest::readFile(movie.out);
    std::string want(expected.Bytes().begin(), expected.Bytes().end());
    EXPECT_NE(bytes.find(want), std::string::npos) << "the padded block is in the movie";

    SWFCheck check = zeltest::checkSWF(movie.out);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.soundHeads.size(), 1u);
    EXPECT_EQ(check.count(19), 1) << "the refused chunk added nothing";
}

TEST(Recording, OpeningTwiceKeepsTheFirstMovieAndFailuresAreReported)
{
    WriterMovie movie(8, 8);
    movie.frame(Picture(8, 8));
    EXPECT_EQ(movie.writer.OpenFile(), 0) << "already open";
    EXPECT_EQ(movie.writer.FrameCount(), 1);

    CSWFWriter unnamed;
    EXPECT_EQ(unnamed.OpenFile(), 123);
    unnamed.SetOutputFilename(CString(""));
    EXPECT_EQ(unnamed.OpenFile(), 123) << "not \"VidOnly.swf\" in the current folder";
    EXPECT_FALSE(exists("VidOnly.swf"));

    zeltest::TempDir dir;
    CSWFWriter nowhere;
    std::string path = dir.file("no/such/folder/movie.swf");
    nowhere.SetOutputFilename(CString(path.c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(nowhere.OpenFile(), E_FAIL);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("cannot open the temporary movie " + path + "VidOnly.swf"), std::string::npos) << said;
    std::vector<uint8_t> bits(8 * 8 * 4);
    EXPECT_EQ(nowhere.ReceiveVideoFrame(bits.data(), 8, 8, 4, 256, 1, nullptr, 0), E_FAIL) << "nothing is collected";
    EXPECT_EQ(nowhere.AddAudioChunk(bits.data(), 100), E_FAIL);
    EXPECT_EQ(nowhere.CloseFile(false), S_OK);
}

TEST(Recording, StoppingBeforeAnyFrameFailsAndKeepsTheTemporaryMovie)
{
    WriterMovie movie(8, 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(movie.writer.CloseFile(false), E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("the recorded movie is kept"), std::string::npos);
    EXPECT_TRUE(exists(movie.temporary()));
    EXPECT_EQ(movie.writer.CloseFile(false), S_OK) << "a second close does nothing";
}

TEST(Recording, PathsOutsideASCIIKeepTheirCharacters)
{
    zeltest::TempDir dir;
    zeltest::ScopedEnv resources("ZELCAPTURE_RESOURCES", dir.path());
    std::string folder = dir.file("films \xC3\xA9t\xC3\xA9");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string out = folder + "/r\xC3\xA9sum\xC3\xA9.swf";
    CSWFWriter writer;
    writer.SetOutputFilename(CString(out.c_str()));
    ASSERT_EQ(writer.OpenFile(), 0);
    EXPECT_TRUE(exists(out + "VidOnly.swf"));
    Picture p(16, 16);
    std::vector<uint8_t> bits = p.bottomUp();
    writer.ReceiveVideoFrame(bits.data(), 16, 16, 4, 16 * 16 * 4, 1, nullptr, 0);
    EXPECT_EQ(writer.CloseFile(false), S_OK);
    EXPECT_TRUE(exists(out));
    EXPECT_FALSE(exists(out + "VidOnly.swf"));
    SWFCheck check = zeltest::checkSWF(out);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.headerInt("frameCount"), 1);
}

// The merge's output cannot be written (a file-size limit in a child process
// stands for a full disk): the close fails and the recorded movie stays.
TEST(Recording, AFailedMergeKeepsTheOnlyCompleteMovie)
{
    auto record = [](WriterMovie& movie) {
        Picture p(256, 256);
        uint32_t seed = 12345;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                seed = seed * 1103515245u + 12345u;
                p.set(x, y, 0xFF000000u | (seed >> 8));
            }
        movie.frame(p);
    };
    // The size of the recorded movie of that frame, written without a merge.
    off_t recordedSize = 0;
    {
        WriterMovie probe(256, 256);
        record(probe);
        std::string path = probe.dir.file("recorded.swf");
        ASSERT_TRUE(probe.writer.TagList()->CreateMovie(path.c_str(), 256 * 20, 256 * 20, 10, 8));
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        recordedSize = info.st_size;
    }
    WriterMovie movie(256, 256);
    record(movie);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(recordedSize + 16), rlim_t(recordedSize + 16)};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(movie.writer.CloseFile(false) == E_FAIL ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the close reported success";
    ASSERT_TRUE(exists(movie.temporary())) << "the recorded movie was deleted";
    SWFCheck check = zeltest::checkSWF(movie.temporary());
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.headerInt("frameCount"), 1);
}

// The button helpers: four state shapes, the button with its actions, and a
// placement that the close puts above every patch.
TEST(Recording, ButtonsLieAboveThePatchesWithTheirStatesAndActions)
{
    WriterMovie movie(40, 30);
    Picture p(40, 30);
    movie.frame(p);
    p.set(3, 3, 0xFFFFFFFFu);
    movie.frame(p);
    FColor line(0, 0, 255);
    _RECT square{2, 2, 12, 12};
    movie.writer.AddButton(movie.writer.TagList(), 0, &square, 6, 1502, 1502, 1502, 3, SWF_BTN_RECTANGLE, &line, 0);
    _RECT round{20, 2, 30, 12};
    movie.writer.AddButton(movie.writer.TagList(), 0, &round, 129, 1502, 1502, 1502, 16, SWF_BTN_CIRCLE, &line, 4);
    movie.writer.CloseFile(false);

    zeltest::SWFParse parse = zeltest::parseSWFWithYaswfp(movie.out);
    ASSERT_EQ(parse.error, "");
    std::vector<zeltest::SWFTag const*> buttons, placements;
    int circles = 0, rectangles = 0;
    for (auto const& t : parse.tags) {
        if (t.name == "DefineButton2")
            buttons.push_back(&t);
        if (t.name == "PlaceObject2")
            placements.push_back(&t);
        circles += t.name == "DefineShape"; // flavour 16
        rectangles += t.name == "DefineShape3" && t.field("ShapeBounds") == "(30, 250, 30, 250)";
    }
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(circles, 4);
    EXPECT_EQ(rectangles, 4) << "the rectangle grown by 10 twips each way";
    EXPECT_EQ(buttons[0]->field("Actions[0].CondOverDownToOverUp"), "1");
    EXPECT_EQ(buttons[0]->field("Actions[0].Actions[0].String"), "bInQuiz");
    EXPECT_EQ(buttons[0]->field("Actions[0].Actions[3].name"), "ActionNot") << "the if's own negation";
    EXPECT_EQ(buttons[1]->field("Actions[0].Actions[4].String"), "hxMovie_mc");
    EXPECT_EQ(buttons[1]->field("Actions[0].Actions[9].name"), "ActionGotoFrame");
    ASSERT_EQ(placements.size(), 4u);
    EXPECT_EQ(placements[2]->field("Depth"), "3") << "above the two patches";
    EXPECT_EQ(placements[3]->field("Depth"), "4");
}

TEST(Recording, TheFrameCountStopsAtWhatTheHeaderHolds)
{
    WriterMovie movie(4, 4);
    movie.frame(Picture(4, 4));
    movie.writer.AddDroppedFrames(70000);
    movie.writer.CloseFile(false);
    SWFCheck check = zeltest::checkSWF(movie.out);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.headerInt("frameCount"), 65535);
    EXPECT_EQ(check.count(1), 70001);
}

// Each changed frame takes a shape and a bitmap ID: once the 16-bit IDs run
// out the picture stays and the sound goes on, and no ID is given twice.
TEST(Recording, WhenTheCharacterIDsRunOutThePictureStopsAndTheSoundGoesOn)
{
    WriterMovie movie(2, 2);
    std::vector<unsigned char> sound(4410, 0);
    testing::internal::CaptureStdout();
    const int frames = 32100;
    for (int i = 0; i < frames; ++i) {
        Picture p(2, 2);
        p.set(0, 0, 0xFF000000u | uint32_t(i));
        p.set(1, 1, 0xFF000000u | uint32_t(i >> 8));
        ASSERT_EQ(movie.frame(p), 0);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(movie.writer.AddAudioChunk(sound.data(), 4410), 0);
        movie.writer.AddDroppedFrames(1);
    }
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "%swfIdsExhausted\n");
    movie.writer.CloseFile(false);

    SWFCheck check = zeltest::checkSWF(movie.out);
    ASSERT_EQ(check.error, "");
    std::set<int> ids;
    int lastPictureFrame = 0;
    for (auto const& t : check.tags) {
        if (t.id < 0)
            continue;
        EXPECT_TRUE(ids.insert(t.id).second) << "ID " << t.id << " given twice";
        if (t.id >= 1501)
            lastPictureFrame = t.frame;
    }
    EXPECT_GE(*ids.rbegin(), 65534) << "every ID was used";
    EXPECT_EQ(ids.count(1501), 1u);
    EXPECT_LT(lastPictureFrame, frames) << "the last frames carry no picture";
    EXPECT_GT(lastPictureFrame, 32000);
    ASSERT_EQ(int(check.blocksPerFrame.size()), frames + 3);
    EXPECT_EQ(check.blocksPerFrame[size_t(frames)], 1) << "the sound goes on";
    EXPECT_EQ(check.blocksPerFrame[size_t(frames + 2)], 1);
}

} // namespace
