// A virtual X display of the test process's own, for tests that draw on the
// screen, map windows or move the pointer and then check what they see: ctest
// runs tests in parallel on one shared display, where such tests would disturb
// each other.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zeltest {

struct PrivateDisplayOptions {
    int width = 1920;
    int height = 1080;
    bool windowManager = false; // run openbox on it (active window, client list)
};

// Starts Xvfb (with -displayfd, so it picks a free number) and points DISPLAY at
// it, once per process; later calls answer the same display. The framework's
// shared connection, when open, is closed so that it reopens there (nothing may
// be capturing); the test client's must not be open yet: it throws
// std::logic_error when it is, std::runtime_error when Xvfb cannot start.
// The display (and its window manager) is stopped when the process exits.
std::string const& usePrivateDisplay(PrivateDisplayOptions const& options = {});

struct MonitorRect {
    int x, y, width, height;
};

// Splits the display's screen into these XRandR monitors (the first becomes the
// primary one and takes the screen's output); parts of the screen outside all of
// them are shown by no monitor. Use it on a private display only.
void setMonitors(std::vector<MonitorRect> const& monitors);

// An Xvfb of the test's own that the test may kill while programs use it (a
// server that goes away mid-recording). DISPLAY is left as it is: hand name()
// to the programs that should use it. The framework's connection of this
// process must not be opened to it. Stopped at destruction if still running.
class DisposableDisplay {
public:
    // Throws std::runtime_error when Xvfb cannot start.
    explicit DisposableDisplay(PrivateDisplayOptions const& options = {});
    ~DisposableDisplay();
    DisposableDisplay(DisposableDisplay const&) = delete;
    DisposableDisplay& operator=(DisposableDisplay const&) = delete;

    std::string const& name() const { return m_name; }
    pid_t pid() const { return m_server; }
    // SIGKILL, as a crashing server goes; waits until it has ended.
    void kill();
    void stop();

private:
    pid_t m_server = -1;
    std::string m_name;
};

// True when an Xvfb binary is on PATH.
bool canStartPrivateDisplay();

} // namespace zeltest

// In a test body or SetUp: skips when no Xvfb is installed, fails when it cannot start.
#define ZEL_USE_PRIVATE_DISPLAY(...)                                                        \
    do {                                                                                    \
        if (!::zeltest::canStartPrivateDisplay())                                           \
            GTEST_SKIP() << "Xvfb is not installed";                                        \
        ASSERT_NO_THROW(::zeltest::usePrivateDisplay(__VA_ARGS__));                         \
    } while (0)
