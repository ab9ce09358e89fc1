#include "support/JackKit.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/TestSupport.h"

namespace zeltest {

namespace {

std::mutex s_mutex;
std::string s_server;
pid_t s_jackd = -1;
std::string s_folder;

using Clock = std::chrono::steady_clock;

void stopServer()
{
    if (s_jackd > 0) {
        kill(s_jackd, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50 && waitpid(s_jackd, &status, WNOHANG) != s_jackd; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (i == 49) {
                kill(s_jackd, SIGKILL);
                waitpid(s_jackd, &status, 0);
            }
        }
        s_jackd = -1;
    }
    if (!s_folder.empty())
        run({"rm", "-rf", s_folder});
}

// fork + exec with the child's standard output on `outFd` (or /dev/null), and
// the child asking to die with us.
pid_t spawn(std::vector<std::string> const& argv, int outFd)
{
    std::vector<char*> args;
    for (auto const& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(outFd >= 0 ? outFd : devNull, 1);
        if (!std::getenv("ZEL_TEST_VERBOSE_JACK"))
            dup2(devNull, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

bool serverAnswers()
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("zel-test-probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

} // namespace

bool canStartJackServer() { return run({"sh", "-c", "command -v jackd"}).exitCode == 0; }

std::string const& usePrivateJackServer()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_server.empty())
        return s_server;
    std::random_device random;
    std::string name = "zel-test-" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000);
    char folder[] = "/tmp/zel-jack-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("no folder for the JACK server's files");
    s_folder = folder;
    // No ALSA device, so PortAudio's default devices are the JACK server's
    // (an empty configuration would make PortAudio abort).
    writeFile(s_folder + "/asound.conf", "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
    setenv("ALSA_CONFIG_PATH", (s_folder + "/asound.conf").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    // The default-output record lives beside the server's other files.
    setenv("XDG_RUNTIME_DIR", s_folder.c_str(), 1);
    s_jackd = spawn({"jackd", "-n", name, "-d", "dummy", "-r", "44100", "-p", "1024", "-C", "2", "-P", "2"}, -1);
    std::atexit(stopServer);
    auto until = Clock::now() + std::chrono::seconds(15);
    while (!serverAnswers()) {
        int status = 0;
        if (waitpid(s_jackd, &status, WNOHANG) == s_jackd) {
            s_jackd = -1;
            throw std::runtime_error("jackd ended at once");
        }
        if (Clock::now() > until)
            throw std::runtime_error("jackd does not answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    s_server = name;
    return s_server;
}

std::string jackTool(std::string const& name) { return std::string(ZEL_TEST_BINARY_DIR) + "/tests/support/jack/" + name; }

ChildProcess::ChildProcess(std::vector<std::string> const& argv) : m_pid(-1), m_stdout(-1), m_ended(false), m_status(0)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    m_pid = spawn(argv, fds[1]);
    close(fds[1]);
    m_stdout = fds[0];
}

ChildProcess::~ChildProcess()
{
    stop();
    if (m_stdout >= 0)
        close(m_stdout);
}

bool ChildProcess::waitReady(double seconds)
{
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::string seen;
    while (Clock::now() < until) {
        pollfd p{m_stdout, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[256];
            ssize_t n = read(m_stdout, buffer, sizeof buffer);
            if (n <= 0)
                return false; // ended before it was ready
            seen.append(buffer, size_t(n));
            if (seen.find("ready\n") != std::string::npos)
                return true;
        }
    }
    return false;
}

int ChildProcess::wait(double seconds)
{
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!m_ended) {
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
            m_ended = true;
            break;
        }
        if (Clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

void ChildProcess::stop()
{
    if (m_pid <= 0 || m_ended)
        return;
    kill(m_pid, SIGTERM);
    if (wait(1.0) == -1 && !m_ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
        m_ended = true;
    }
}

} // namespace zeltest
