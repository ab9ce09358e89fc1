// The merge of a recorded movie with the player movie, read back by
// swf_check.py (written from the public SWF format) and by yaswfp.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flash/FlashTestKit.h"
#include "flash/reader/KesMergeSWFs.h"
#include "flash/swf/SWFActions.h"
#include "support/SWFCheck.h"
#include "support/SWFProbe.h"
#include "support/TestSupport.h"

using flashtest::RawSWF;
using zeltest::SWFCheck;

namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// A recorded movie of 640 x 480 made with the tag kit: frame 1 sets
// "hxMovieFPS", defines a solid rectangle as character 1501 and places it;
// `frames` ShowFrames in all.
std::string recordedMovie(int frames)
{
    zeltest::TempDir dir;
    FObjCollection movie;
    while (movie.Increment() < 1500) {
    }
    auto* fps = new FCTDoAction();
    fps->AddAction(new MyFActionPushVariable("hxMovieFPS", 10));
    fps->AddAction(new FActionSetVariable());
    movie.AddFObj(fps);
    auto* shape = new FDTDefineShape3(&movie, new FRect(0, 0, 200, 200));
    FColor red(0xFF, 0, 0);
    uint32_t fill = shape->AddFillStyle(new FFillStyleSolid(&red));
    shape->AddShapeRec(new FShapeRecChange(0, 0, 1, 0, 1, 200, 200, 0, fill, 0, nullptr, nullptr));
    shape->AddShapeRec(new FShapeRecEdgeStraight(-200, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, -200));
    shape->AddShapeRec(new FShapeRecEdgeStraight(200, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, 200));
    shape->AddShapeRec(new FShapeRecEnd());
    uint16_t id = shape->ID();
    movie.AddFObj(shape);
    movie.AddFObj(new FCTPlaceObject2(0, 0, 1, 0, 1, id, new FMatrix(), nullptr, 0, nullptr, 0));
    for (int i = 0; i < frames; ++i)
        movie.AddFObj(new FCTShowFrame());
    std::string path = dir.file("recorded.swf");
    movie.CreateMovie(path.c_str(), 640 * 20, 480 * 20, 10, 8);
    return zeltest::readFile(path);
}

class KesMerge : public ::testing::Test {
protected:
    zeltest::TempDir dir;
    std::string in = dir.file("movie.swfVidOnly.swf");
    std::string out = dir.file("movie.swf");
    std::string player = dir.file("kestrel_player.swf");

    int merge(bool branding = false)
    {
        return KesMergeSWFs(CString(player.c_str()), CString(in.c_str()), CString(out.c_str()), 18, branding);
    }
};

TEST_F(KesMerge, FrameOneGetsTheFourVariablesAndEveryPlayerTag)
{
    zeltest::writeFile(in, recordedMovie(2));
    flashtest::writePlayerMovie(player, 640, 480);
    ASSERT_EQ(merge(), 1);

    SWFCheck check = zeltest::checkSWF(out);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.header["signature"], "FWS");
    EXPECT_EQ(check.headerInt("version"), 8);
    EXPECT_EQ(check.header["stage"], "0,12800,0,9960") << "640 x 498: the controller band below the picture";
    EXPECT_EQ(check.header["fileLength"], check.header["actualLength"]);
    EXPECT_EQ(check.headerInt("frameRate"), 0x0A00);
    EXPECT_EQ(check.headerInt("frameCount"), 2);
    EXPECT_EQ(check.headerInt("trailing"), 0);

    std::vector<int> frame1;
    for (auto const& t : check.frame(1))
        frame1.push_back(t.code);
    EXPECT_EQ(frame1, (std::vector<int>{12, 32, 26, 12, 12, 12, 12, 2, 26, 12, 12, 1}))
        << "the recorded tags, the four variables, the player's tags of both its frames, one ShowFrame";
    std::vector<int> rest;
    for (auto const& t : check.tags)
        if (t.frame > 1)
            rest.push_back(t.code);
    EXPECT_EQ(rest, (std::vector<int>{1, 0}));
    EXPECT_EQ(check.count(69), 0) << "the player's FileAttributes is dropped";
    EXPECT_EQ(check.variables, (Vars{{"hxMovieFPS", "10"},
                                     {"width", "640.0"},
                                     {"height", "480.0"},
                                     {"fps", "10.0"},
                                     {"styleWrapper", "6.0"},
                                     {"player", "one"},
                                     {"player2", "two"}}));

    // Every tag was copied with the long header: the body of the first
    // DoAction follows a 6-byte header right after the 29-byte file header.
    std::string bytes = zeltest::readFile(out);
    ASSERT_GT(bytes.size(), 35u);
    EXPECT_EQ(uint8_t(bytes[29]), uint8_t(12 << 6 | 63));
    EXPECT_EQ(uint8_t(bytes[30]), uint8_t(12 >> 2));

    // yaswfp reads the same tags (it stops at the End tag's own two bytes:
    // the End tag's long form leaves its zero length after them).
    zeltest::SWFParse parsed = zeltest::parseSWFWithYaswfp(out);
    EXPECT_EQ(parsed.error, "");
    std::vector<std::string> names;
    for (auto const& t : parsed.tags)
        names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"DoAction", "DefineShape3", "PlaceObject2", "DoAction", "DoAction",
                                               "DoAction", "DoAction", "DefineShape", "PlaceObject2", "DoAction",
                                               "DoAction", "ShowFrame", "ShowFrame"}));
}

TEST_F(KesMerge, BrandingSetsTheStyleToZero)
{
    zeltest::writeFile(in, recordedMovie(1));
    flashtest::writePlayerMovie(player, 640, 480);
    ASSERT_EQ(merge(true), 1);
    SWFCheck check = zeltest::checkSWF(out);
    ASSERT_EQ(check.error, "");
    ASSERT_GE(check.variables.size(), 5u);
    EXPECT_EQ(check.variables[4], (std::pair<std::string, std::string>{"styleWrapper", "0.0"}));
}

TEST_F(KesMerge, AMovieWithoutShowFramesIsCopiedWithNothingInjected)
{
    zeltest::writeFile(in, RawSWF("FWS", 100, 50).tag(255, "opaque").end().bytes());
    flashtest::writePlayerMovie(player, 100, 50);
    ASSERT_EQ(merge(), 1);
    SWFCheck check = zeltest::checkSWF(out);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.codes(), (std::vector<int>{255, 0}));
    EXPECT_TRUE(check.variables.empty());
    EXPECT_EQ(check.header["stage"], "0,2000,0,1360");
}

TEST_F(KesMerge, AStageOfFifteenBitFieldsComesOutLongerWithItsLengthRight)
{
    std::string input = recordedMovie(1);
    ASSERT_EQ(uint8_t(input[8]) >> 3, 15) << "12800 twips need 15 bits";
    zeltest::writeFile(in, input);
    flashtest::writePlayerMovie(player, 640, 480);
    ASSERT_EQ(merge(), 1);
    std::string output = zeltest::readFile(out);
    EXPECT_EQ(uint8_t(output[8]) >> 3, 31);
    SWFCheck check = zeltest::checkSWF(out);
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.headerInt("fileLength"), int(output.size()));
}

TEST_F(KesMerge, FailsForARecordedMovieItCannotReadInFull)
{
    flashtest::writePlayerMovie(player, 640, 480);
    const std::string whole = recordedMovie(2);
    struct Case {
        const char* what;
        std::string bytes;
        bool outputEmpty;
    } cases[] = {
        {"compressed", RawSWF("CWS", 640, 480).showFrame().end().bytes(), true},
        {"ends inside a tag", whole.substr(0, whole.size() - 10), false},
        {"no End tag", whole.substr(0, whole.size() - 2), false},
        {"a tag longer than the file", RawSWF("FWS", 640, 480).showFrame().cutTag(2, 500, "x").bytes(), false},
    };
    for (auto const& c : cases) {
        zeltest::writeFile(in, c.bytes);
        EXPECT_EQ(merge(), 0) << c.what;
        if (c.outputEmpty) {
            EXPECT_EQ(zeltest::readFile(out), "") << c.what;
        }
    }
    unlink(in.c_str());
    EXPECT_EQ(merge(), 0) << "no recorded movie";
    EXPECT_NE(access(in.c_str(), F_OK), 0) << "the merge does not make the missing movie";
}

TEST_F(KesMerge, APlayerMovieThatCannotBeReadInFullAddsNoneOfItsTags)
{
    zeltest::writeFile(in, recordedMovie(1));
    flashtest::writePlayerMovie(player, 640, 480);
    const std::string whole = zeltest::readFile(player);
    struct Case {
        const char* what;
        std::string bytes; // empty: no player movie
    } cases[] = {
        {"missing", ""},
        {"compressed", "CWS" + whole.substr(3)},
        {"cut inside its last tag", whole.substr(0, whole.size() - 5)},
        {"without its End tag", whole.substr(0, whole.size() - 2)},
        {"a tag past its end", RawSWF("FWS", 640, 480).tag(255, "player").cutTag(12, 300, "xx").bytes()},
    };
    for (auto const& c : cases) {
        unlink(player.c_str());
        if (!c.bytes.empty())
            zeltest::writeFile(player, c.bytes);
        ASSERT_EQ(merge(), 1) << c.what;
        SWFCheck check = zeltest::checkSWF(out);
        ASSERT_EQ(check.error, "") << c.what;
        std::vector<int> frame1;
        for (auto const& t : check.frame(1))
            frame1.push_back(t.code);
        EXPECT_EQ(frame1, (std::vector<int>{12, 32, 26, 12, 12, 12, 12, 1})) << c.what;
        EXPECT_EQ(check.variables.size(), 5u) << c.what;
    }
}

// A write that fails (the file-size limit of a child process stands for a
// full disk) fails the merge instead of reporting a movie that is not there.
TEST_F(KesMerge, AFailedWriteFailsTheMerge)
{
    // A recorded movie larger than the limit, with its tag well past it.
    RawSWF movie("FWS", 640, 480);
    movie.tag(20, std::string(200000, 'p')).showFrame().end();
    movie.writeTo(in);
    flashtest::writePlayerMovie(player, 640, 480);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(merge() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the merge reported success";
}

} // namespace
