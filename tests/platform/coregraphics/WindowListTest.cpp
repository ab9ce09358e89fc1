#include <gtest/gtest.h>

#include "platform/carbon/ProcessManager.h"
#include "platform/coregraphics/CGWindowList.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

namespace {

struct Window {
    uint32_t id;
    int32_t pid;
    CGRect bounds;
};

int32_t numberOf(CFDictionaryRef dictionary, CFStringRef key)
{
    const void* value = CFDictionaryGetValue(dictionary, key);
    int32_t result = -1;
    if (value)
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &result);
    return result;
}

std::vector<Window> windowList(CGWindowListOption option, CGWindowID relative = kCGNullWindowID)
{
    std::vector<Window> windows;
    CFArrayRef list = CGWindowListCopyWindowInfo(option, relative);
    if (!list)
        return windows;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        auto info = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        Window w{uint32_t(numberOf(info, kCGWindowNumber)), numberOf(info, kCGWindowOwnerPID), CGRectZero};
        EXPECT_TRUE(CGRectMakeWithDictionaryRepresentation(
            static_cast<CFDictionaryRef>(CFDictionaryGetValue(info, kCGWindowBounds)), &w.bounds));
        windows.push_back(w);
    }
    CFRelease(list);
    return windows;
}

// The client window's absolute geometry as xwininfo prints it.
CGRect xwininfoBounds(unsigned long window)
{
    auto result = zeltest::run({"xwininfo", "-id", std::to_string(window)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    auto field = [&](const char* name) {
        std::smatch m;
        std::regex pattern(std::string(name) + ":\\s+(-?\\d+)");
        EXPECT_TRUE(std::regex_search(result.output, m, pattern)) << name << " in " << result.output;
        return m.empty() ? -1.0f : std::stof(m[1]);
    };
    return CGRectMake(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

class WindowList : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeltest::PrivateDisplayOptions options;
        options.windowManager = true;
        ZEL_USE_PRIVATE_DISPLAY(options);
    }

    // Waits (bounded) until the window manager has made `window` the active one.
    static bool becomesFront(unsigned long window)
    {
        for (int i = 0; i < 200; ++i) {
            auto windows = windowList(0x11);
            if (!windows.empty() && windows[0].id == window)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    zeltest::DrawingClient m_client;
};

TEST_F(WindowList, ListsOnScreenWindowsFrontToBackWithOwnerAndXwininfoGeometry)
{
    unsigned long back = m_client.showManagedWindow(100, 120, 300, 200, 0x336699);
    unsigned long front = m_client.showManagedWindow(500, 300, 640, 480, 0x993366);
    ASSERT_TRUE(becomesFront(front));
    auto windows = windowList(0x11);
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, front);
    EXPECT_EQ(windows[1].id, back);
    for (auto const& w : {windows[0], windows[1]}) {
        EXPECT_EQ(w.pid, int32_t(getpid())) << "the test process owns its windows";
        EXPECT_TRUE(CGRectEqualToRect(w.bounds, xwininfoBounds(w.id)))
            << w.bounds.origin.x << "," << w.bounds.origin.y << " " << w.bounds.size.width << "x"
            << w.bounds.size.height;
    }
    auto above = windowList(kCGWindowListOptionOnScreenAboveWindow, CGWindowID(back));
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].id, front);
    auto only = windowList(kCGWindowListOptionIncludingWindow, CGWindowID(back));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].id, back);

    m_client.destroyWindow(front);
    for (int i = 0; i < 200 && !windowList(0x11).empty() && windowList(0x11)[0].id != back; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(windowList(0x11).at(0).id, back) << "a destroyed window stays listed";
}

TEST_F(WindowList, TheFrontProcessOwnsTheActiveWindow)
{
    unsigned long window = m_client.showManagedWindow(200, 200, 320, 240, 0x445566);
    ASSERT_TRUE(becomesFront(window));
    ProcessSerialNumber psn{7, 7};
    ASSERT_EQ(GetFrontProcess(&psn), 0);
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&psn, &pid), 0);
    EXPECT_EQ(pid, getpid());
    ProcessSerialNumber mine{};
    ASSERT_EQ(GetProcessForPID(getpid(), &mine), 0);
    EXPECT_EQ(mine.lowLongOfPSN, psn.lowLongOfPSN);
    EXPECT_EQ(GetProcessForPID(-5, &mine), procNotFound);
}

TEST(RectDictionary, RoundTripsAndRejectsIncompleteDictionaries)
{
    CGRect rect = CGRectMake(-10.5f, 20, 300, 0.25f);
    CFDictionaryRef dictionary = CGRectCreateDictionaryRepresentation(rect);
    CGRect back = CGRectZero;
    ASSERT_TRUE(CGRectMakeWithDictionaryRepresentation(dictionary, &back));
    EXPECT_TRUE(CGRectEqualToRect(back, rect));
    CFRelease(dictionary);
    CFMutableDictionaryRef partial = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks);
    double one = 1;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &one);
    CFDictionarySetValue(partial, CFSTR("X"), number);
    CFRelease(number);
    CGRect untouched = CGRectMake(1, 2, 3, 4);
    EXPECT_FALSE(CGRectMakeWithDictionaryRepresentation(partial, &untouched));
    EXPECT_TRUE(CGRectEqualToRect(untouched, CGRectMake(1, 2, 3, 4)));
    CFRelease(partial);
}

} // namespace
