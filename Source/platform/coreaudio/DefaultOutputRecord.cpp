#include "platform/coreaudio/DefaultOutputRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::coreaudio {

namespace {

std::string runtimeBase()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value == '/')
            return value;
    }
    return "/tmp";
}

// Server names come from the environment: keep them to one harmless path part.
std::string serverPart()
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    std::string name = server && *server ? server : "default";
    for (char& c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!plain)
            c = '_';
    }
    if (name[0] == '.')
        name[0] = '_';
    return name;
}

// The user's own folder: made 0700 when missing; refused when it is a link,
// another user's or open to others.
bool ownFolder(std::string const& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return (st.st_mode & 077) == 0;
}

} // namespace

std::string defaultOutputRecordPath()
{
    std::string folder = runtimeBase() + "/zel-coreaudio-" + std::to_string(geteuid());
    if (!ownFolder(folder))
        return {};
    return folder + "/" + serverPart() + ".default-output";
}

std::string readDefaultOutputUid()
{
    std::string path = defaultOutputRecordPath();
    if (path.empty())
        return {};
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n <= 0)
        return {};
    std::string uid(buffer, size_t(n));
    size_t end = uid.find('\n');
    if (end == std::string::npos)
        return {}; // a record always ends its line: anything else is not ours
    uid.resize(end);
    return uid;
}

bool writeDefaultOutputUid(std::string const& uid)
{
    if (uid.find('\n') != std::string::npos || uid.size() >= 1000)
        return false;
    std::string path = defaultOutputRecordPath();
    if (path.empty())
        return false;
    std::string temporary = path + ".new." + std::to_string(getpid());
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string line = uid + "\n";
    bool ok = write(fd, line.data(), line.size()) == ssize_t(line.size());
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform::coreaudio
