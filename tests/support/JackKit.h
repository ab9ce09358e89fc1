// The test run's JACK server, and the JACK test clients as child processes.
//
// tools/with-test-env starts one JACK server per run (JACK keeps only a few
// per machine). Sound tests change what every client of a server sees (the
// devices, the default output), so the test processes of one run take the
// server one at a time: the first call takes a lock on it that the process
// holds until it exits, and clears the default-output record that an earlier
// test left.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zeltest {

// Answers the server's name. Throws std::runtime_error when no server is set
// or it does not answer. Call it before the process's first JACK or PortAudio call.
std::string const& useTestJackServer();

// True when the environment names a JACK server (JACK_DEFAULT_SERVER).
bool hasTestJackServer();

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

// In a test body or SetUp: skips when the run has no JACK server (jackd not
// installed), fails when it does not answer.
#define ZEL_USE_JACK_SERVER()                                                             \
    do {                                                                                  \
        if (!::zeltest::hasTestJackServer())                                              \
            GTEST_SKIP() << "no JACK server: run the tests under tools/with-test-env";   \
        ASSERT_NO_THROW(::zeltest::useTestJackServer());                                  \
    } while (0)
