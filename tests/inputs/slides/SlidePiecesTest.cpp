#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "inputs/slides/ApplescriptImpl.h"
#include "inputs/slides/ConcreteAppleEvent.h"
#include "inputs/slides/KeynoteWatcher.h"
#include "inputs/slides/PresentationDataWriter.h"
#include "inputs/slides/SlideInfo.h"
#include "inputs/slides/SlideTestKit.h"
#include "support/Retained.h"

namespace {

using namespace ZELCapture;
using zeltest::Retained;

TEST(SlideMemory, ReportsAChangeOnlyForANewSlideThatNamesOne)
{
    struct Step {
        char kind; // 'n' number, 'i' ID, 'c' clear
        int value;
        bool changed;
    };
    const Step steps[] = {
        {'n', 0, false}, {'n', 0, false}, // 0 is no slide number, but it is remembered
        {'n', 3, true},  {'n', 3, false}, {'n', 4, true},
        {'c', 0, false}, {'n', 4, true},  // after a clear the same slide is new again
        {'i', 0, true},  {'i', 0, false}, {'i', -1, false}, {'i', 0, true},
        {'c', 0, false}, {'i', 0, true},
    };
    Retained<KeynoteWatcher> watcher(new KeynoteWatcher);
    Retained<KeynoteWatcher> fresh(new KeynoteWatcher);
    EXPECT_TRUE(fresh->isDifferentSlideId(0)); // on a fresh watcher
    int i = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(i++);
        if (step.kind == 'c')
            watcher->clearFirstSlideIsSet();
        else if (step.kind == 'n')
            EXPECT_EQ(watcher->isDifferentSlideNumber(step.value), step.changed);
        else
            EXPECT_EQ(watcher->isDifferentSlideId(step.value), step.changed);
    }
}

TEST(SlideInfo, CopiesItsStringsAndAssignmentClearsTheWrittenFlag)
{
    SlideInfo info(12.5);
    info.setSlideId(7);
    info.setNumber(3);
    info.setTitle(CFSTR("title"));
    info.appendToBody(CFSTR("one"));
    info.appendToBody(nullptr); // ignored
    info.appendToBody(CFSTR("two"));
    info.appendToNotes(CFSTR("note"));
    info.setPresentationSoftware("Keynote");
    info.written = true;
    EXPECT_EQ(slideTextUTF8(info.body()), "one\ntwo\n");
    EXPECT_EQ(slideTextUTF8(info.notes()), "note\n");

    SlideInfo copy(info);
    EXPECT_TRUE(copy.written);
    EXPECT_NE(copy.title(), info.title()); // its own string
    EXPECT_EQ(slideTextUTF8(copy.title()), "title");
    SlideInfo assigned;
    assigned = info;
    EXPECT_FALSE(assigned.written);
    EXPECT_EQ(assigned.time(), 12.5);
    EXPECT_EQ(assigned.slideId(), 7);
    EXPECT_EQ(assigned.number(), 3);
    EXPECT_EQ(slideTextUTF8(assigned.presentationSoftware()), "Keynote");
    assigned = assigned; // nothing on self-assignment
    EXPECT_EQ(slideTextUTF8(assigned.body()), "one\ntwo\n");
    info.reset();
    EXPECT_EQ(info.title(), nullptr);
    EXPECT_EQ(info.time(), 0);
    EXPECT_EQ(slideTextUTF8(assigned.title()), "title"); // copies outlive the original's strings
    assigned.setTitle(nullptr);
    EXPECT_EQ(assigned.title(), nullptr);
}

// A reply made here, read through the interface the requests use.
class Replies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, 321, 77, &reply), noErr);
    }
    void TearDown() override { AEDisposeDesc(&reply); }
    std::unique_ptr<AppleEventInterface> read()
    {
        AEDesc copy;
        AEDuplicateDesc(&reply, &copy);
        return std::make_unique<ConcreteAppleEvent>(&copy);
    }
    AppleEvent reply{typeNull, nullptr};
};

TEST_F(Replies, ReadScalarsAsTheirTypes)
{
    int32_t number = 41;
    AEPutParamPtr(&reply, keyDirectObject, typeSInt32, &number, 4);
    auto event = read();
    int value = 0;
    EXPECT_EQ(event->getValue(&value), noErr);
    EXPECT_EQ(value, 41);
    int transaction = 0;
    short returnID = 0;
    EXPECT_EQ(event->getTransactionID(&transaction), noErr);
    EXPECT_EQ(transaction, 77);
    EXPECT_EQ(event->getReturnID(&returnID), noErr);
    EXPECT_EQ(returnID, 321);
    bool flag = true;
    EXPECT_EQ(event->getValue(&flag), errAECoercionFail); // 41 is no boolean

    uint32_t table = 0x008C0012;
    AEPutParamPtr(&reply, keyDirectObject, typeEnumerated, &table, 4);
    uint32_t type = 0;
    EXPECT_EQ(read()->getValue(&type), noErr);
    EXPECT_EQ(type, 0x008C0012u); // all 32 bits
    uint8_t yes = 1;
    AEPutParamPtr(&reply, keyDirectObject, typeBoolean, &yes, 1);
    EXPECT_EQ(read()->getValue(&flag), noErr);
    EXPECT_TRUE(flag);
}

TEST_F(Replies, AMissingValueIsASuccessfulReadOfNoString)
{
    CFStringRef text = CFSTR("left alone");
    EXPECT_EQ(read()->getValue(&text), errAEDescNotFound);
    EXPECT_EQ(text, nullptr);
    uint32_t missing = cMissingValue;
    AEPutParamPtr(&reply, keyDirectObject, typeType, &missing, 4);
    EXPECT_EQ(read()->getValue(&text), noErr);
    EXPECT_EQ(text, nullptr);
    std::u16string units = u"\uFEFFzero width first";
    AEPutParamPtr(&reply, keyDirectObject, typeUnicodeText, units.data(), Size(units.size() * 2));
    ASSERT_EQ(read()->getValue(&text), noErr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(CFStringGetLength(text), CFIndex(units.size())); // no byte-order mark taken off
    CFRelease(text);
}

TEST(SlideText, TextThatCannotBeConvertedBecomesReplacementCharacters)
{
    const uint8_t loneSurrogate[] = {'a', 0, 0x00, 0xDC, 'b', 0};
    CFStringRef text = CFStringCreateWithBytes(nullptr, loneSurrogate, sizeof loneSurrogate, kCFStringEncodingUTF16LE,
                                               false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(slideTextUTF8(text), "a\xEF\xBF\xBD" "b");
    CFRelease(text);
    EXPECT_EQ(slideTextUTF8(CFSTR("")), "");
}

// The listener a host may install: reply events reach its receiver.
TEST(ApplescriptListening, PassesIncomingRepliesToTheReceiver)
{
    zeltest::TempDir dir;
    zeltest::ScopedEnv env("XDG_RUNTIME_DIR", dir.path());
    struct Receiver : AppleEventReceiver {
        int16_t receiveAppleEvent(AppleEventInterface* event) override
        {
            short id = 0;
            event->getReturnID(&id);
            lastReturnID = id;
            return 0;
        }
        std::atomic<int> lastReturnID{0};
    } receiver;
    ApplescriptImpl chooser;
    chooser.startListeningForEvents(&receiver);
    platform::carbon::AppleEventPort port(FOUR_CHAR_CODE("lstn"));
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop)
            port.serve(0.05);
    });
    auto send = [&](AEReturnID id) {
        pid_t self = getpid();
        AppleEvent event, answer;
        AEBuildAppleEvent(kCoreEventClass, kAEAnswer, typeKernelProcessID, &self, sizeof self, id, 0, &event, nullptr,
                          "");
        OSErr err = AESendMessage(&event, &answer, kAEWaitReply, 300);
        int32_t error = 0;
        if (err == noErr)
            AEGetParamPtr(&answer, keyErrorNumber, typeSInt32, nullptr, &error, 4, nullptr);
        AEDisposeDesc(&event);
        AEDisposeDesc(&answer);
        return err ? err : OSErr(error);
    };
    EXPECT_EQ(send(555), noErr);
    EXPECT_EQ(receiver.lastReturnID, 555);
    chooser.stopListeningForEvents();
    EXPECT_EQ(send(556), errAEEventNotHandled);
    EXPECT_EQ(receiver.lastReturnID, 555);
    stop = true;
    server.join();
    EXPECT_EQ(ApplescriptImpl::aeHandler(nullptr, nullptr, nullptr), noErr); // no reference constant: nothing
}

TEST(SlideWriter, AFileThatCannotBeMadeIsReportedOnceAndTheOthersAreWritten)
{
    zeltest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("slideTitles.dat").c_str(), 0700), 0); // a folder where the file should be
    PresentationDataWriter writer(dir.path(), "/slideTitles.dat", "/slideTexts.dat", "/slideNotes.dat");
    testing::internal::CaptureStderr();
    writer.startCapture();
    Buffer<SlideInfo> slot;
    for (int i = 0; i < 3; ++i) {
        slot.m_lock.lockForCapture();
        slot.m_value.reset();
        slot.m_value.setTitle(CFSTR("title"));
        slot.m_value.setBody(CFSTR("body"));
        slot.m_time = 100.0 + i;
        slot.m_lock.unlockFromCapture();
        writer.event(nullptr, &slot);
    }
    writer.stopCapture();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("slideTitles.dat"), std::string::npos) << errors;
    auto bodies = slidetest::readSlideFile(dir.file("slideTexts.dat"));
    ASSERT_EQ(bodies.records.size(), 3u);
    EXPECT_EQ(bodies.records[2].time, 102.0);
    EXPECT_EQ(bodies.records[2].text, "body");
    EXPECT_TRUE(slidetest::readSlideFile(dir.file("slideNotes.dat")).records.empty());
    // The slot is free again after each record.
    slot.m_lock.lockForCapture();
    slot.m_lock.unlockFromCapture();
}

} // namespace
