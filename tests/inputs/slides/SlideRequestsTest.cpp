#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "inputs/slides/KeynoteSlideRequest.h"
#include "inputs/slides/KeynoteWatcher.h"
#include "inputs/slides/PowerpointSlideRequest.h"
#include "inputs/slides/PowerpointWatcher.h"
#include "inputs/slides/PresentationDataPoller.h"
#include "inputs/slides/PresentationDataWriter.h"
#include "inputs/slides/SlideTestKit.h"
#include "support/PresentationApp.h"
#include "support/PrivateDisplay.h"
#include "support/Retained.h"

namespace {

using namespace ZELCapture;
using zeltest::KeynoteSlide;
using zeltest::PowerpointShape;
using zeltest::PowerpointSlide;
using zeltest::PresentationApp;
using zeltest::Retained;
using Clock = std::chrono::steady_clock;

std::string text(CFStringRef s) { return s ? slideTextUTF8(s) : std::string("<null>"); }

// The scriptable application and the watchers talk over a display of the test's own.
class PresentationApps : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeltest::PrivateDisplayOptions options;
        options.windowManager = true;
        ZEL_USE_PRIVATE_DISPLAY(options);
    }

    std::unique_ptr<SlideInfo> ask(PresentationWatcher* watcher, int mask = -1)
    {
        std::unique_ptr<SlideRequest> request(watcher->requestForSlide(mask));
        return request->execute();
    }
};

TEST_F(PresentationApps, AnApplicationIsFoundByItsApplicationFileAlone)
{
    Retained<KeynoteWatcher> keynote(new KeynoteWatcher);
    ProcessSerialNumber psn{0, 0};
    EXPECT_EQ(keynote->findProcess(&psn), 0);
    {
        // Right process name, other file names (case matters).
        PresentationApp lowerCase("keynote");
        PresentationApp renamed("Slides", {100, 100, "Keynote"});
        EXPECT_EQ(keynote->findProcess(&psn), 0);
    }
    PresentationApp app("Keynote");
    ASSERT_EQ(keynote->findProcess(&psn), 1);
    EXPECT_EQ(pid_t(psn.lowLongOfPSN), app.pid());
    Retained<PowerpointWatcher> powerpoint(new PowerpointWatcher);
    EXPECT_EQ(powerpoint->findProcess(&psn), 0);
    // A name past the old 63-character limit of application names is compared whole.
    std::string longName = "Microsoft PowerPoint" + std::string(60, 'x');
    PresentationApp longApp(longName);
    EXPECT_EQ(powerpoint->findProcess(&psn), 0);
}

TEST_F(PresentationApps, KeynoteReadsEachNewSlideOnceAndFollowsTheShow)
{
    PresentationApp app("Keynote");
    std::vector<KeynoteSlide> slides = {
        {5, "Alpha", "alpha body", "alpha notes"},
        {6, std::nullopt, "untitled body", std::nullopt}, // an untitled slide: its title is a missing value
        {7, "Skipped", "skipped body", "skipped notes", true},
    };
    app.setModel(zeltest::keynoteModel(true, 5, slides));
    Retained<KeynoteWatcher> keynote(new KeynoteWatcher);

    auto first = ask(keynote.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->slideId(), 5);
    EXPECT_EQ(first->number(), 0);
    EXPECT_EQ(text(first->title()), "Alpha");
    EXPECT_EQ(text(first->body()), "alpha body");
    EXPECT_EQ(text(first->notes()), "alpha notes");
    EXPECT_EQ(text(first->presentationSoftware()), "Keynote");
    EXPECT_GT(first->time(), 0);

    // The same slide again: its ID, no texts, two questions.
    int before = app.eventsAnswered();
    auto again = ask(keynote.get());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->slideId(), 5);
    EXPECT_EQ(again->title(), nullptr);
    EXPECT_EQ(app.eventsAnswered() - before, 2);

    app.setModel(zeltest::keynoteModel(true, 6, slides));
    auto untitled = ask(keynote.get());
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title(), nullptr);
    EXPECT_EQ(text(untitled->body()), "untitled body");
    EXPECT_EQ(untitled->notes(), nullptr);

    app.setModel(zeltest::keynoteModel(true, 7, slides));
    auto skipped = ask(keynote.get());
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->slideId(), 7);
    EXPECT_EQ(skipped->title(), nullptr);
    EXPECT_EQ(skipped->body(), nullptr);

    // The show stops, then plays again on a slide seen before: it is read anew.
    app.setModel(zeltest::keynoteModel(false, 5, slides));
    EXPECT_FALSE(ask(keynote.get()));
    app.setModel(zeltest::keynoteModel(true, 5, slides));
    auto replayed = ask(keynote.get(), kSlideTitle);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(text(replayed->title()), "Alpha");
    EXPECT_EQ(replayed->body(), nullptr); // not asked for
    app.quit();
    EXPECT_FALSE(ask(keynote.get()));
}

TEST_F(PresentationApps, PowerpointScrapesTitlesTextsTablesAndNotes)
{
    PresentationApp app("Microsoft PowerPoint");
    auto title1 = PowerpointShape::textShape("First title", 0x00DB0001);
    auto body = PowerpointShape::textShape("body text", 0x00DB0002);
    auto title2 = PowerpointShape::textShape("Second title", 0x00DB0003);
    auto art = PowerpointShape::wordArt("Word art");
    auto table = PowerpointShape::table({{"c11", "c12"}, {std::nullopt, "c22"}});
    auto empty = PowerpointShape::withoutText();
    auto loose = PowerpointShape::textShape("no placeholder");
    auto note = PowerpointShape::textShape("note one");
    auto noteTable = PowerpointShape::table({{"n11", std::nullopt}, {"n21", "n22"}});
    std::vector<PowerpointSlide> slides = {
        {256, {title1, body, title2, art, table, empty, loose}, {note, noteTable}},
        {257, {body}, {}},
    };
    app.setModel(zeltest::powerpointModel("14.1", 1, slides));
    Retained<PowerpointWatcher> powerpoint(new PowerpointWatcher);

    auto slide = ask(powerpoint.get());
    ASSERT_TRUE(slide);
    EXPECT_EQ(slide->number(), 1);
    EXPECT_EQ(slide->slideId(), 0);
    EXPECT_EQ(text(slide->title()), "Second title"); // the last title shape wins
    EXPECT_EQ(text(slide->body()), "body text\nWord art\nc11\nc12\nc22\nno placeholder\n");
    EXPECT_EQ(text(slide->notes()), "note one\nn11\nn21\nn22\n");
    EXPECT_EQ(text(slide->presentationSoftware()), "Microsoft PowerPoint");

    // The same slide again is nothing, at the cost of one question.
    int before = app.eventsAnswered();
    EXPECT_FALSE(ask(powerpoint.get()));
    EXPECT_EQ(app.eventsAnswered() - before, 1);

    // No title placeholder: the empty title.
    app.setModel(zeltest::powerpointModel("14.1", 2, slides));
    auto untitled = ask(powerpoint.get());
    ASSERT_TRUE(untitled);
    EXPECT_EQ(text(untitled->title()), "");
    EXPECT_EQ(text(untitled->body()), "body text\n");
    EXPECT_EQ(untitled->notes(), nullptr);

    // The mask picks the texts.
    Retained<PowerpointWatcher> titlesOnly(new PowerpointWatcher);
    app.setModel(zeltest::powerpointModel("14.1", 1, slides));
    auto masked = ask(titlesOnly.get(), kSlideTitle);
    ASSERT_TRUE(masked);
    EXPECT_EQ(text(masked->title()), "Second title");
    EXPECT_EQ(masked->body(), nullptr);
    EXPECT_EQ(masked->notes(), nullptr);
}

TEST_F(PresentationApps, PowerpointElevenReadsTextsAsTheirFirst255Characters)
{
    PresentationApp app("Microsoft PowerPoint");
    std::string longText(300, 'a');
    auto title = PowerpointShape::textShape(longText, 0x00DB0001);
    auto art = PowerpointShape::wordArt(longText);
    std::vector<PowerpointSlide> slides = {{1, {title, art}, {}}};
    for (auto version : {"11.5", "12.0", "11"}) {
        SCOPED_TRACE(version);
        app.setModel(zeltest::powerpointModel(version, 1, slides));
        Retained<PowerpointWatcher> powerpoint(new PowerpointWatcher);
        auto slide = ask(powerpoint.get());
        ASSERT_TRUE(slide);
        bool range = std::string(version).rfind("11.", 0) == 0;
        EXPECT_EQ(text(slide->title()), range ? longText.substr(0, 255) : longText);
        EXPECT_EQ(text(slide->body()), longText + "\n"); // WordArt is always read whole
    }
}

TEST_F(PresentationApps, LongAndDamagedTextsComeThroughWhole)
{
    PresentationApp app("Keynote");
    // Sent as UTF-8, the title grows when it becomes UTF-16: read whole, up to
    // the surrogate pair at its very end.
    std::string longTitle = std::string(5000, 't') + "\xF0\x9F\x98\x80";
    std::vector<std::string> model = zeltest::keynoteModel(true, 1, {{1, "x", "x", "x"}});
    model.push_back("docu[1]/KnSd[1]/titl = u8:" + longTitle);
    // A lone surrogate in the notes: replaced, never a failure.
    model.push_back("docu[1]/KnSd[1]/KnSn = hex:410000D84200");
    app.setModel(model);
    Retained<KeynoteWatcher> keynote(new KeynoteWatcher);
    auto slide = ask(keynote.get());
    ASSERT_TRUE(slide);
    EXPECT_EQ(text(slide->title()), longTitle);
    EXPECT_EQ(text(slide->notes()), "A\xEF\xBF\xBD" "B");
}

TEST_F(PresentationApps, AHungApplicationHoldsAQuestionOnlyForTheTimeOut)
{
    slidetest::ScopedEventTimeout timeout(0.5);
    PresentationApp app("Keynote");
    app.setModel(zeltest::keynoteModel(true, 1, {{1, "One", "b", "n"}}));
    Retained<KeynoteWatcher> keynote(new KeynoteWatcher);
    app.command("hang");
    auto start = Clock::now();
    EXPECT_FALSE(ask(keynote.get()));
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(450));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    app.command("serve");
    auto slide = ask(keynote.get());
    ASSERT_TRUE(slide);
    EXPECT_EQ(text(slide->title()), "One");
}

TEST_F(PresentationApps, TheApplicationWithTheFrontMostWindowIsChosen)
{
    Retained<PresentationDataPoller> poller(new PresentationDataPoller);
    EXPECT_EQ(poller->findCurrentWatcher(), nullptr);
    PresentationApp keynote("Keynote", {100, 100, ""});
    PresentationApp powerpoint("Microsoft PowerPoint", {600, 100, ""});
    PresentationApp other("Preview", {300, 500, ""});
    auto chosen = [&] {
        PresentationWatcher* watcher = poller->findCurrentWatcher();
        return watcher ? watcher->name() : std::string("none");
    };
    for (int round = 0; round < 2; ++round) {
        keynote.command("raise");
        EXPECT_EQ(chosen(), "Keynote");
        powerpoint.command("raise");
        EXPECT_EQ(chosen(), "Microsoft PowerPoint");
        other.command("raise"); // another program in front: the front-most of the two is still followed
        EXPECT_EQ(chosen(), "Microsoft PowerPoint");
    }
    powerpoint.quit();
    keynote.command("hide");
    EXPECT_EQ(chosen(), "none"); // running, but no window on screen
    keynote.command("show");
    EXPECT_EQ(chosen(), "Keynote");
}

} // namespace
