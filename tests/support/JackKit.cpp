#include "support/JackKit.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/coreaudio/DefaultOutputRecord.h"
#include "support/TestSupport.h"

namespace zeltest {

namespace {

std::mutex s_mutex;
std::string s_server;

using Clock = std::chrono::steady_clock;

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

bool hasTestJackServer()
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return server && *server;
}

std::string const& useTestJackServer()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_server.empty())
        return s_server;
    if (!hasTestJackServer())
        throw std::runtime_error("no JACK server: run the tests under tools/with-test-env");
    std::string name = std::getenv("JACK_DEFAULT_SERVER");
    // One test process at a time on the server: the lock is held until exit
    // (never inherited by the clients we start).
    std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zel-jack-"
        + std::to_string(geteuid());
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        throw std::runtime_error(folder + " is not ours");
    std::string lockPath = folder + "/" + name + ".tests.lock";
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + lockPath);
    if (!serverAnswers())
        throw std::runtime_error("the JACK server " + name + " does not answer");
    std::string record = platform::coreaudio::defaultOutputRecordPath();
    if (!record.empty())
        unlink(record.c_str());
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
