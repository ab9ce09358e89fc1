// gtest comes before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "platform/x11/X11Connection.h"

#include "ZELCapture/ZELException.h"
#include "platform/coregraphics/CGEventSource.h"
#include "platform/coregraphics/ScreenPixels.h"
#include "platform/quickdraw/XFixesCursor.h"
#include "platform/x11/X11Events.h"
#include "support/DrawingClient.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"
#include "support/XTestInput.h"

#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::x11::ErrorTrap;

TEST(X11Connection, NoDisplayIsASetupFailureNotAnExit)
{
    platform::x11::closeConnectionForTesting(); // earlier tests of the process may have opened it
    zeltest::ScopedEnv noDisplay("DISPLAY", ":" + std::to_string(60000 + getpid() % 5000));
    try {
        platform::x11::display();
        FAIL() << "opened a display that does not exist";
    } catch (SetupException const& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open the X display"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(platform::x11::isConnected());
}

class X11ConnectionOnDisplay : public ::testing::Test {
protected:
    void SetUp() override { ZEL_USE_PRIVATE_DISPLAY(); }
};

TEST_F(X11ConnectionOnDisplay, OpensOnceToTheCurrentDisplay)
{
    Display* first = platform::x11::display();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(platform::x11::display(), first);
    EXPECT_EQ(platform::x11::displayName(), zeltest::usePrivateDisplay());
    EXPECT_EQ(DisplayWidth(first, DefaultScreen(first)), 1920);
}

TEST_F(X11ConnectionOnDisplay, MissingExtensionIsASetupFailureNamingIt)
{
    EXPECT_NO_THROW(platform::x11::requireExtension("MIT-SHM"));
    try {
        platform::x11::requireExtension("NO-SUCH-EXTENSION");
        FAIL() << "a missing extension was accepted";
    } catch (SetupException const& e) {
        EXPECT_NE(std::string(e.what()).find("NO-SUCH-EXTENSION extension is missing"), std::string::npos)
            << e.what();
    }
}

// Xlib's default handler would end the process on each of these.
TEST_F(X11ConnectionOnDisplay, ProtocolErrorsAreRecordedAndTheProcessGoesOn)
{
    Display* dpy = platform::x11::display();
    Window root = DefaultRootWindow(dpy);
    struct Case {
        const char* name;
        int errorCode;
        int requestCode;
        void (*request)(Display*, Window);
    } cases[] = {
        {"map a window that does not exist", BadWindow, X_MapWindow,
         [](Display* d, Window) { XMapWindow(d, 0x7fffff0); }},
        {"grab outside the root window", BadMatch, X_GetImage,
         [](Display* d, Window r) {
             XImage* image = XGetImage(d, r, 1900, 1000, 100, 100, AllPlanes, ZPixmap);
             EXPECT_EQ(image, nullptr);
             if (image)
                 XDestroyImage(image);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorTrap trap;
        c.request(dpy, root);
        auto error = trap.error();
        EXPECT_EQ(error.errorCode, c.errorCode);
        EXPECT_EQ(error.requestCode, c.requestCode);
        EXPECT_EQ(platform::x11::lastError().errorCode, c.errorCode);
    }
}

TEST_F(X11ConnectionOnDisplay, TrapSeesOnlyItsOwnRequests)
{
    Display* dpy = platform::x11::display();
    {
        ErrorTrap failing;
        XMapWindow(dpy, 0x7fffff0);
        ASSERT_EQ(failing.error().errorCode, BadWindow);
    }
    ErrorTrap clean;
    XMapWindow(dpy, DefaultRootWindow(dpy));
    EXPECT_EQ(clean.error().errorCode, Success);
}

// What the connection's users made on it (the button listener, shared-memory
// segments, a grab still held) goes with it; they work again on the next one.
TEST_F(X11ConnectionOnDisplay, ItsUsersStartAfreshOnTheNextConnection)
{
    zeltest::DrawingClient client;
    client.fillScreen(0x123456);
    // Shared grabs need every pixel on a monitor; earlier tests may have split the screen.
    zeltest::setMonitors({{0, 0, 1920, 1080}});
    platform::coregraphics::currentDisplays(true);
    auto clicks = [] { return CGEventSourceCounterForEventType(kCGEventSourceStateCombinedSessionState,
                                                               kCGEventLeftMouseDown); };
    auto clickCounted = [&] {
        uint32_t before = clicks();
        zeltest::clickButton(1);
        for (int i = 0; i < 500 && clicks() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return clicks() == before + 1;
    };
    auto grabShowsTheFill = [](platform::coregraphics::SharedGrab* grab) {
        if (!platform::coregraphics::grabScreenShared({40, 30, 16, 8}, grab))
            return false;
        uint8_t const* p = grab->data + 7 * grab->rowBytes + 15 * 4;
        return p[0] == 0x56 && p[1] == 0x34 && p[2] == 0x12;
    };

    CGEventSourceRef source = CGEventSourceCreate(kCGEventSourceStateCombinedSessionState);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(clickCounted());
    CFRelease(source);
    platform::coregraphics::SharedGrab held{};
    ASSERT_TRUE(grabShowsTheFill(&held));

    platform::x11::closeConnectionForTesting();
    EXPECT_FALSE(platform::x11::isConnected());
    EXPECT_EQ(platform::x11::displayName(), "");

    source = CGEventSourceCreate(kCGEventSourceStateCombinedSessionState);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(clickCounted()) << "no clicks counted on the new connection";
    CFRelease(source);
    EXPECT_EQ(platform::x11::displayName(), zeltest::usePrivateDisplay());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        platform::coregraphics::SharedGrab grab{};
        EXPECT_TRUE(grabShowsTheFill(&grab)) << "no shared-memory grab on the new connection";
        if (grab.handle)
            platform::coregraphics::releaseSharedGrab(grab.handle);
    }
    EXPECT_EQ(held.data[0], 0x56) << "a grab held across the close lost its pixels";
    platform::coregraphics::releaseSharedGrab(held.handle);
}

// The body of the lost-connection test, in a process of its own (the
// connection is the process's and stays lost). Exits 0 when every thread that
// was using the connection ended with the loss, 2 when one of them stayed in
// Xlib, 3 when a call after the loss did not fail as a loss.
[[noreturn]] void loseTheServerWhileThreadsUseIt()
{
    alarm(30); // a hang anywhere ends the child with a signal, not the test run
    zeltest::DisposableDisplay server({320, 240, false});
    setenv("DISPLAY", server.name().c_str(), 1);
    platform::x11::display();
    platform::x11::addEventCallback(platform::x11::kAnyEventType, [](XEvent const&) {});

    std::atomic<int> ended{0}, endedByLoss{0};
    auto until = [&](std::function<void()> const& call) {
        return std::thread([&, call] {
            try {
                for (;;)
                    call();
            } catch (ZELException const& e) {
                if (std::string(e.what()).find("was lost") != std::string::npos)
                    ++endedByLoss;
            } catch (...) {
            }
            ++ended;
        });
    };
    std::vector<uint8_t> pixels[2] = {std::vector<uint8_t>(64 * 64 * 4), std::vector<uint8_t>(64 * 64 * 4)};
    std::vector<std::thread> threads;
    for (auto& mine : pixels)
        threads.push_back(until([&mine] {
            platform::coregraphics::grabScreenPixels({0, 0, 64, 64}, mine.data(), 64 * 4,
                                                     platform::coregraphics::PixelOrder::BGRA);
        }));
    threads.push_back(until([] { platform::quickdraw::currentCursorImage(); }));
    threads.push_back(until([] {
        int x, y;
        platform::quickdraw::pointerLocation(&x, &y);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.kill();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ended.load() < int(threads.size()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended.load() < int(threads.size())) {
        std::fprintf(stderr, "%d of %zu threads still in Xlib\n", int(threads.size()) - ended.load(), threads.size());
        _exit(2);
    }
    for (auto& t : threads)
        t.join();
    if (endedByLoss.load() != int(threads.size()) || !platform::x11::connectionLost())
        _exit(3);
    try {
        platform::x11::display();
        _exit(3);
    } catch (ZELException const&) {
    }
    std::exit(0); // the exit hooks (event thread, connection) must not hang either
}

TEST(X11ConnectionLost, ThreadsInXlibEndWithTheLossAndLaterCallsFail)
{
    if (!zeltest::canStartPrivateDisplay())
        GTEST_SKIP() << "Xvfb is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loseTheServerWhileThreadsUseIt(), testing::ExitedWithCode(0), "");
}

} // namespace
