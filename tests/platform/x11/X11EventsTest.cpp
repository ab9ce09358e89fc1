// gtest comes before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "platform/x11/X11Events.h"

#include "platform/x11/X11Connection.h"
#include "support/PrivateDisplay.h"
#include "support/TestClient.h"

#include <X11/Xatom.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::x11::addEventCallback;
using platform::x11::removeEventCallback;

// Root-window property changes made by the test client arrive as PropertyNotify
// events on the framework's connection.
class X11Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_USE_PRIVATE_DISPLAY();
        Display* dpy = platform::x11::display();
        XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
        XSync(dpy, False);
        m_atom = XInternAtom(dpy, "ZEL_TEST_PROPERTY", False);
    }

    void changeProperty(long value)
    {
        Display* client = zeltest::testClientDisplay();
        XChangeProperty(client, DefaultRootWindow(client), m_atom, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
        XSync(client, False);
    }

    // Waits (bounded) until `done` holds; the event thread needs a moment.
    template <class F>
    static bool eventually(F done)
    {
        for (int i = 0; i < 500 && !done(); ++i)
            std::this_thread::sleep_for(10ms);
        return done();
    }

    Atom m_atom = 0;
};

TEST_F(X11Events, CallbacksGetTheEventsOfTheirTypeOnTheEventThread)
{
    std::atomic<int> propertyEvents{0}, anyEvents{0}, otherEvents{0};
    std::atomic<bool> onEventThread{true};
    Atom atom = m_atom;
    auto property = addEventCallback(PropertyNotify, [&](XEvent const& e) {
        if (e.xproperty.atom == atom)
            ++propertyEvents;
        onEventThread = onEventThread && platform::x11::onEventThread();
    });
    auto any = addEventCallback(platform::x11::kAnyEventType, [&](XEvent const&) { ++anyEvents; });
    auto other = addEventCallback(ButtonPress, [&](XEvent const&) { ++otherEvents; });
    changeProperty(1);
    changeProperty(2);
    EXPECT_TRUE(eventually([&] { return propertyEvents == 2 && anyEvents >= 2; }));
    EXPECT_EQ(otherEvents, 0);
    EXPECT_TRUE(onEventThread);
    EXPECT_FALSE(platform::x11::onEventThread());
    EXPECT_TRUE(removeEventCallback(property));
    EXPECT_TRUE(removeEventCallback(any));
    EXPECT_TRUE(removeEventCallback(other));
    EXPECT_FALSE(removeEventCallback(property)) << "a token is removed once";
    changeProperty(3);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(propertyEvents, 2) << "a removed callback ran";
}

TEST_F(X11Events, RemovingWaitsForTheCallbackInFlight)
{
    std::mutex mutex;
    std::condition_variable entered;
    bool inside = false;
    std::atomic<bool> finished{false};
    auto token = addEventCallback(PropertyNotify, [&](XEvent const&) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            inside = true;
        }
        entered.notify_all();
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    changeProperty(1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(entered.wait_for(lock, 5s, [&] { return inside; }));
    }
    EXPECT_TRUE(removeEventCallback(token));
    EXPECT_TRUE(finished) << "removal returned while the callback still ran";
}

TEST_F(X11Events, RemovingFromInsideACallbackIsRefusedAndAFailingCallbackDoesNotStopTheThread)
{
    std::atomic<int> refused{0}, calls{0};
    std::atomic<uint64_t> self{0};
    auto token = addEventCallback(PropertyNotify, [&](XEvent const&) {
        ++calls;
        if (!removeEventCallback(self.load()))
            ++refused;
        throw std::runtime_error("a failing callback");
    });
    self = token;
    changeProperty(1);
    ASSERT_TRUE(eventually([&] { return calls >= 1; }));
    changeProperty(2);
    EXPECT_TRUE(eventually([&] { return calls >= 2; })) << "the event thread stopped after an exception";
    EXPECT_EQ(refused, calls.load());
    EXPECT_TRUE(removeEventCallback(token)) << "the refused removal changed the registration";
}

} // namespace
