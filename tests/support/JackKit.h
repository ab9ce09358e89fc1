// A JACK server of the test process's own, and the JACK test clients as child
// processes. ctest runs tests in parallel, and sound tests change state that
// a server's every client sees (the devices, the default output), so each
// test process that records sound gets its own server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zeltest {

// Starts `jackd -d dummy -r 44100 -p 1024 -C 2 -P 2` under a unique server
// name once per process, waits until it answers, and points
// JACK_DEFAULT_SERVER at it (with JACK_NO_START_SERVER set and an ALSA
// configuration without devices, so PortAudio's devices are the server's). It
// must run before the process's first JACK or PortAudio call. Answers the
// server name; throws std::runtime_error when jackd cannot start. The server
// is stopped, by pid, when the process exits.
std::string const& usePrivateJackServer();

// True when jackd is on PATH.
bool canStartJackServer();

// The path of one of the JACK test clients built with the tests
// ("zel_jack_loopback", "zel_jack_mic", "zel_jack_play").
std::string jackTool(std::string const& name);

// One JACK test client (or any program) as a child process; stopped by pid
// (SIGTERM, then SIGKILL) when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> const& argv);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    // Waits until the child says "ready" on standard output; false when it
    // ends or the time passes first.
    bool waitReady(double seconds = 10);
    // Waits for the child to end; its exit code (-1 after a signal or the timeout).
    int wait(double seconds = 30);
    // SIGTERM, then SIGKILL after a second; harmless when it has ended.
    void stop();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
    int m_stdout;
    bool m_ended;
    int m_status;
};

} // namespace zeltest

// In a test body or SetUp: skips when jackd is not installed, fails when it cannot start.
#define ZEL_USE_PRIVATE_JACK()                                                          \
    do {                                                                                \
        if (!::zeltest::canStartJackServer())                                           \
            GTEST_SKIP() << "jackd is not installed";                                   \
        ASSERT_NO_THROW(::zeltest::usePrivateJackServer());                             \
    } while (0)
