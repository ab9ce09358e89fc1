#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ZELCapture/PollingInput.h"
#include "inputs/slides/PresentationDataPoller.h"
#include "inputs/slides/PresentationDataWriter.h"
#include "inputs/slides/SlideTestKit.h"
#include "support/PresentationApp.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"

namespace {

using namespace ZELCapture;
using namespace std::chrono_literals;
using zeltest::KeynoteSlide;
using zeltest::PowerpointShape;
using zeltest::PowerpointSlide;
using zeltest::PresentationApp;
using zeltest::Retained;
using slidetest::readSlideFile;
using slidetest::texts;
using Clock = std::chrono::steady_clock;

// The slide input as the recording set-up makes it, writing into a private folder.
class SlideRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeltest::PrivateDisplayOptions options;
        options.windowManager = true;
        ZEL_USE_PRIVATE_DISPLAY(options);
        input = std::make_unique<Retained<PollingInput>>(new PollingInput(30));
        poller = new PresentationDataPoller;
        writer = new PresentationDataWriter(dir.path(), "/slideTitles.dat", "/slideTexts.dat", "/slideNotes.dat");
        poller->setCaptureHandler(writer);
        (*input)->addPoller(poller);
    }
    void start()
    {
        writer->startCapture(); // handlers start before inputs
        (*input)->prepareCapture();
        (*input)->startCapture();
    }
    void stop()
    {
        (*input)->stopCapture();
        writer->stopCapture();
    }
    // Waits until the titles file holds `count` records (each is flushed as written).
    bool waitForTitles(size_t count)
    {
        for (int i = 0; i < 200; ++i) {
            if (readSlideFile(titles()).records.size() >= count)
                return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    std::string titles() const { return dir.file("slideTitles.dat"); }
    std::string bodies() const { return dir.file("slideTexts.dat"); }
    std::string notes() const { return dir.file("slideNotes.dat"); }

    zeltest::TempDir dir;
    std::unique_ptr<Retained<PollingInput>> input;
    PresentationDataPoller* poller = nullptr;
    PresentationDataWriter* writer = nullptr;
};

TEST_F(SlideRecording, KeynoteGoingFromSlideAToBAndBackGivesThreeRecordsOfEach)
{
    PresentationApp app("Keynote");
    std::vector<KeynoteSlide> slides = {
        {11, "A", "text of A\nsecond line", "notes of A"},
        {12, "B", "text of B", std::nullopt},
        {13, std::nullopt, "untitled text", "untitled notes"},
    };
    app.setModel(zeltest::keynoteModel(true, 11, slides));
    start();
    ASSERT_TRUE(waitForTitles(1));
    std::this_thread::sleep_for(200ms); // several polls on the same slide: still one record
    app.setModel(zeltest::keynoteModel(true, 12, slides));
    ASSERT_TRUE(waitForTitles(2));
    app.setModel(zeltest::keynoteModel(true, 13, slides)); // untitled: no record anywhere
    std::this_thread::sleep_for(200ms);
    app.setModel(zeltest::keynoteModel(true, 11, slides));
    ASSERT_TRUE(waitForTitles(3));
    std::this_thread::sleep_for(100ms);
    stop();

    auto titleFile = readSlideFile(titles());
    auto bodyFile = readSlideFile(bodies());
    auto notesFile = readSlideFile(notes());
    EXPECT_EQ(texts(titleFile), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(texts(bodyFile), (std::vector<std::string>{"text of A\nsecond line", "text of B", "text of A\nsecond line"}));
    EXPECT_EQ(texts(notesFile), (std::vector<std::string>{"notes of A", "notes of A"}));
    ASSERT_EQ(titleFile.records.size(), 3u);
    ASSERT_EQ(bodyFile.records.size(), 3u);
    ASSERT_EQ(notesFile.records.size(), 2u);
    // The records of one slide carry one time, after the start and in order.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(titleFile.records[i].time, bodyFile.records[i].time);
    EXPECT_EQ(notesFile.records[0].time, titleFile.records[0].time);
    EXPECT_EQ(notesFile.records[1].time, titleFile.records[2].time);
    EXPECT_GE(titleFile.records[0].time, titleFile.start);
    EXPECT_LT(titleFile.records[0].time, titleFile.records[1].time);
    EXPECT_LT(titleFile.records[1].time, titleFile.records[2].time);
    EXPECT_LT(titleFile.records[2].time - titleFile.start, 30.0);
}

TEST_F(SlideRecording, PowerpointSlidesWithoutTitleGiveEmptyTitleRecords)
{
    PresentationApp app("Microsoft PowerPoint");
    std::vector<PowerpointSlide> slides = {
        {1, {PowerpointShape::textShape("Opening", 0x00DB0001), PowerpointShape::textShape("first point")},
         {PowerpointShape::textShape("say hello")}},
        {2, {PowerpointShape::table({{"x", "y"}})}, {}},
    };
    app.setModel(zeltest::powerpointModel("14.0", 1, slides));
    start();
    ASSERT_TRUE(waitForTitles(1));
    app.setModel(zeltest::powerpointModel("14.0", 2, slides));
    ASSERT_TRUE(waitForTitles(2));
    stop();
    EXPECT_EQ(texts(readSlideFile(titles())), (std::vector<std::string>{"Opening", ""}));
    EXPECT_EQ(texts(readSlideFile(bodies())), (std::vector<std::string>{"first point\n", "x\ny\n"}));
    EXPECT_EQ(texts(readSlideFile(notes())), (std::vector<std::string>{"say hello\n"}));
}

TEST_F(SlideRecording, WithoutAPresentationTheFilesHoldOnlyTheirHeaders)
{
    start();
    std::this_thread::sleep_for(150ms);
    stop();
    for (auto const& file : {titles(), bodies(), notes()}) {
        auto read = readSlideFile(file);
        EXPECT_GT(read.start, 0) << file;
        EXPECT_TRUE(read.records.empty()) << file;
    }
}

TEST_F(SlideRecording, APauseLeavesItsSecondsOutOfTheRecordTimes)
{
    PresentationApp app("Keynote");
    std::vector<KeynoteSlide> slides = {{1, "one", std::nullopt, std::nullopt}, {2, "two", std::nullopt, std::nullopt}};
    app.setModel(zeltest::keynoteModel(true, 1, slides));
    start();
    ASSERT_TRUE(waitForTitles(1));
    (*input)->pauseCapture();
    auto paused = Clock::now();
    app.setModel(zeltest::keynoteModel(true, 2, slides)); // changed during the pause
    std::this_thread::sleep_for(1s);
    (*input)->unpauseCapture();
    double pausedSeconds = std::chrono::duration<double>(Clock::now() - paused).count();
    ASSERT_TRUE(waitForTitles(2));
    stop();
    auto file = readSlideFile(titles());
    ASSERT_EQ(texts(file), (std::vector<std::string>{"one", "two"}));
    EXPECT_NEAR((*input)->offset(), pausedSeconds, 0.2);
    // Recorded at the first poll after the pause: right after the first slide in recording time.
    EXPECT_LT(file.records[1].time - file.records[0].time, 0.6);
}

TEST_F(SlideRecording, AHungApplicationDelaysTheStopByAtMostTheTimeOut)
{
    slidetest::ScopedEventTimeout timeout(1.0);
    PresentationApp app("Keynote");
    app.setModel(zeltest::keynoteModel(true, 1, {{1, "one", "text", "notes"}}));
    start();
    ASSERT_TRUE(waitForTitles(1));
    app.command("hang");
    std::this_thread::sleep_for(300ms); // a poll is now waiting for the answer
    auto stopping = Clock::now();
    stop();
    EXPECT_LT(Clock::now() - stopping, 1500ms);
    EXPECT_EQ(texts(readSlideFile(titles())), (std::vector<std::string>{"one"}));
}

TEST_F(SlideRecording, TheFrontMostOfTwoApplicationsIsFollowed)
{
    PresentationApp keynote("Keynote", {100, 100, ""});
    PresentationApp powerpoint("Microsoft PowerPoint", {700, 100, ""});
    keynote.setModel(zeltest::keynoteModel(true, 1, {{1, "keynote slide", std::nullopt, std::nullopt}}));
    powerpoint.setModel(
        zeltest::powerpointModel("14.0", 1, {{1, {PowerpointShape::textShape("powerpoint slide", 0x00DB0001)}, {}}}));
    powerpoint.command("raise");
    start();
    ASSERT_TRUE(waitForTitles(1));
    std::this_thread::sleep_for(150ms);
    keynote.command("raise");
    ASSERT_TRUE(waitForTitles(2));
    stop();
    EXPECT_EQ(texts(readSlideFile(titles())), (std::vector<std::string>{"powerpoint slide", "keynote slide"}));
}

TEST_F(SlideRecording, ManyStartsAndStopsFinishWithoutAHang)
{
    PresentationApp app("Keynote");
    std::vector<KeynoteSlide> slides = {{1, "one", "t", "n"}, {2, "two", "t", "n"}};
    auto begun = Clock::now();
    for (int cycle = 0; cycle < 300; ++cycle) {
        if (cycle % 10 == 0)
            app.setModel(zeltest::keynoteModel(true, 1 + cycle / 10 % 2, slides));
        start();
        if (cycle % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 40));
        stop();
        ASSERT_LT(Clock::now() - begun, 120s) << "cycle " << cycle;
    }
    // Every record in the last recording's file is whole.
    auto file = readSlideFile(titles());
    EXPECT_LE(file.records.size(), 1u);
}

} // namespace
