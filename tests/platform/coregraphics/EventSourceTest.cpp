#include <gtest/gtest.h>

#include "platform/coregraphics/CGEventSource.h"
#include "support/PrivateDisplay.h"
#include "support/XTestInput.h"

#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class EventSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        m_source = CGEventSourceCreate(kCGEventSourceStateCombinedSessionState);
        ASSERT_NE(m_source, nullptr);
        m_state = CGEventSourceGetSourceStateID(m_source);
    }
    void TearDown() override
    {
        if (m_source)
            CFRelease(m_source);
    }

    uint32_t counter(CGEventType type) { return CGEventSourceCounterForEventType(m_state, type); }

    // The counters move on the event thread; wait (bounded) for the expected value.
    bool counterReaches(CGEventType type, uint32_t value)
    {
        for (int i = 0; i < 500 && counter(type) != value; ++i)
            std::this_thread::sleep_for(10ms);
        return counter(type) == value;
    }

    CGEventSourceRef m_source = nullptr;
    CGEventSourceStateID m_state = 0;
};

TEST_F(EventSource, CountsEachButtonsPressesAndReleases)
{
    EXPECT_EQ(m_state, kCGEventSourceStateCombinedSessionState);
    struct Case {
        const char* name;
        int button;
        CGEventType down, up;
        CGMouseButton held;
    } cases[] = {
        {"left", 1, kCGEventLeftMouseDown, kCGEventLeftMouseUp, kCGMouseButtonLeft},
        {"right", 3, kCGEventRightMouseDown, kCGEventRightMouseUp, kCGMouseButtonRight},
        {"middle", 2, kCGEventOtherMouseDown, kCGEventOtherMouseUp, kCGMouseButtonCenter},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t down = counter(c.down), up = counter(c.up);
        zeltest::pressButton(c.button);
        ASSERT_TRUE(counterReaches(c.down, down + 1));
        EXPECT_TRUE(CGEventSourceButtonState(m_state, c.held));
        EXPECT_EQ(counter(c.up), up) << "a press counted as a release";
        zeltest::releaseButton(c.button);
        ASSERT_TRUE(counterReaches(c.up, up + 1));
        EXPECT_FALSE(CGEventSourceButtonState(m_state, c.held));
        zeltest::clickButton(c.button);
        zeltest::clickButton(c.button);
        EXPECT_TRUE(counterReaches(c.down, down + 3));
        EXPECT_TRUE(counterReaches(c.up, up + 3));
    }
    uint32_t left = counter(kCGEventLeftMouseDown), other = counter(kCGEventOtherMouseDown);
    zeltest::clickButton(4); // a wheel step, then a click that shows the step was processed
    zeltest::clickButton(1);
    EXPECT_TRUE(counterReaches(kCGEventLeftMouseDown, left + 1));
    EXPECT_EQ(counter(kCGEventOtherMouseDown), other) << "a wheel step counted as a button";
}

TEST_F(EventSource, ModifierKeysHeldNow)
{
    struct Case {
        const char* name;
        unsigned long keysym;
        CGEventFlags flag;
    } cases[] = {
        {"shift", XK_Shift_L, kCGEventFlagMaskShift},
        {"control", XK_Control_L, kCGEventFlagMaskControl},
        {"option", XK_Alt_L, kCGEventFlagMaskAlternate},
        {"command", XK_Super_L, kCGEventFlagMaskCommand},
    };
    EXPECT_EQ(CGEventSourceFlagsState(m_state), 0u);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::pressKey(c.keysym);
        EXPECT_EQ(CGEventSourceFlagsState(m_state), c.flag);
        zeltest::releaseKey(c.keysym);
        EXPECT_EQ(CGEventSourceFlagsState(m_state), 0u);
    }
    zeltest::pressKey(XK_Control_L);
    zeltest::pressKey(XK_Shift_L);
    EXPECT_EQ(CGEventSourceFlagsState(m_state), kCGEventFlagMaskControl | kCGEventFlagMaskShift);
    zeltest::releaseKey(XK_Shift_L);
    zeltest::releaseKey(XK_Control_L);
}

TEST(EventSourceStates, AnUnknownStateMakesNoSource)
{
    EXPECT_EQ(CGEventSourceCreate(7), nullptr);
}

} // namespace
