// Sending and serving Apple Events over Unix sockets in a private folder.
//
// A port is the socket "<pid>-<signature as 8 hex digits>" in the folder. A
// sender connects, checks that the port's owner is this user, writes one
// message and reads one message back: each a 4-byte magic "ZAE1", a 4-byte
// little-endian length and the flat form of the event (AEStorage.h).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZELCapture/ZELException.h"
#include "platform/carbon/AEStorage.h"
#include "platform/carbon/ProcessManager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMagic = 0x3145415A; // "ZAE1" read little-endian
constexpr uint32_t kMaxMessage = 16u << 20;
constexpr int kDefaultTimeoutTicks = 3600;
// How long a port waits for a sender that connected to finish its message
// (and for it to take the reply): a stalled sender must not stall the port.
constexpr double kServeIOSeconds = 5.0;

std::string hexCode(OSType code)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", code);
    return text;
}

// Port names: "<pid>-<8 hex digits>".
bool parsePortName(const char* name, pid_t* pid, OSType* signature)
{
    uint64_t p = 0;
    size_t i = 0;
    for (; std::isdigit(static_cast<unsigned char>(name[i])) && i < 10; ++i)
        p = p * 10 + uint64_t(name[i] - '0');
    if (i == 0 || p == 0 || p > INT32_MAX || name[i] != '-')
        return false;
    uint32_t sig = 0;
    for (size_t k = i + 1; k < i + 9; ++k) {
        char c = name[k];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        sig = sig << 4 | uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    if (name[i + 9] != '\0')
        return false;
    *pid = pid_t(p);
    *signature = sig;
    return true;
}

struct PortEntry {
    pid_t pid;
    OSType signature;
    std::string path;
};

std::vector<PortEntry> ports(std::string const& folder)
{
    std::vector<PortEntry> found;
    if (folder.empty())
        return found;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return found;
    while (dirent* entry = readdir(dir)) {
        PortEntry port;
        if (parsePortName(entry->d_name, &port.pid, &port.signature)) {
            port.path = folder + "/" + entry->d_name;
            found.push_back(port);
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](PortEntry const& a, PortEntry const& b) { return a.pid < b.pid; });
    return found;
}

bool sameUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
}

// Waits for `events` on `fd` until the deadline (none: for ever); false on time-out.
bool waitFor(int fd, short events, Clock::time_point const* deadline)
{
    for (;;) {
        int ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            ms = int(std::clamp<long long>(left, 0, 60000)); // a deadline that has passed still looks once
        }
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        if (n == 0 && ms == 0)
            return false;
    }
}

enum class IO { Done, TimedOut, Failed };

IO writeAll(int fd, const uint8_t* data, size_t size, Clock::time_point const* deadline)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return IO::TimedOut;
        } else {
            return IO::Failed;
        }
    }
    return IO::Done;
}

IO readAll(int fd, uint8_t* data, size_t size, Clock::time_point const* deadline)
{
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLIN, deadline))
                return IO::TimedOut;
        } else {
            return IO::Failed; // the other side closed or failed
        }
    }
    return IO::Done;
}

IO sendMessage(int fd, AEDesc const& desc, Clock::time_point const* deadline)
{
    std::vector<uint8_t> body = platform::carbon::ae::flatten(desc);
    if (body.size() > kMaxMessage)
        return IO::Failed;
    uint8_t header[8];
    uint32_t fields[2] = {kMagic, uint32_t(body.size())};
    std::memcpy(header, fields, sizeof header);
    IO io = writeAll(fd, header, sizeof header, deadline);
    return io == IO::Done ? writeAll(fd, body.data(), body.size(), deadline) : io;
}

// IO::Done with *err set: noErr and the event, or errAECorruptData.
IO receiveMessage(int fd, AEDesc* desc, OSErr* err, Clock::time_point const* deadline)
{
    uint8_t header[8];
    IO io = readAll(fd, header, sizeof header, deadline);
    if (io != IO::Done)
        return io;
    uint32_t fields[2];
    std::memcpy(fields, header, sizeof header);
    if (fields[0] != kMagic || fields[1] > kMaxMessage) {
        *err = errAECorruptData;
        return IO::Done;
    }
    std::vector<uint8_t> body(fields[1]);
    io = readAll(fd, body.data(), body.size(), deadline);
    if (io != IO::Done)
        return io;
    *err = platform::carbon::ae::unflatten(body.data(), body.size(), desc);
    if (*err == noErr && desc->descriptorType != typeAppleEvent) {
        AEDisposeDesc(desc);
        *err = errAECorruptData;
    }
    return IO::Done;
}

bool fillAddress(sockaddr_un* address, std::string const& path)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The port that the event's address names, or the Process Manager's result.
OSErr resolve(AppleEvent const* event, std::string* path)
{
    DescType type;
    uint8_t data[8] = {};
    Size size = 0;
    OSErr err = AEGetAttributePtr(event, keyAddressAttr, typeWildCard, &type, data, sizeof data, &size);
    if (err)
        return err;
    std::vector<PortEntry> entries = ports(platform::carbon::appleEventFolder());
    if (type == typeApplSignature) {
        if (size != 4)
            return paramErr;
        OSType signature;
        std::memcpy(&signature, data, 4);
        // The session's program with that signature that registered first.
        std::vector<pid_t> session = platform::carbon::sessionProcesses();
        for (PortEntry const& entry : entries) {
            if (entry.signature == signature && std::binary_search(session.begin(), session.end(), entry.pid)) {
                *path = entry.path;
                return noErr;
            }
        }
        return procNotFound;
    }
    pid_t pid;
    if (type == typeProcessSerialNumber && size == sizeof(ProcessSerialNumber)) {
        ProcessSerialNumber psn;
        std::memcpy(&psn, data, sizeof psn);
        pid_t found;
        if (GetProcessPID(&psn, &found) != noErr)
            return procNotFound;
        pid = found;
    } else if (type == typeKernelProcessID && size == sizeof(pid_t)) {
        std::memcpy(&pid, data, sizeof pid);
        ProcessSerialNumber psn;
        if (GetProcessForPID(pid, &psn) != noErr)
            return procNotFound;
    } else {
        return paramErr;
    }
    for (PortEntry const& entry : entries) {
        if (entry.pid == pid) {
            *path = entry.path;
            return noErr;
        }
    }
    return connectionInvalid;
}

// Connects without blocking on a port whose queue is full; the socket or -1 with *err.
int connectPort(std::string const& path, Clock::time_point const* deadline, OSErr* err)
{
    sockaddr_un address;
    if (!fillAddress(&address, path)) {
        *err = connectionInvalid;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *err = memFullErr;
        return -1;
    }
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) { // the port's queue is full: a program that does not serve
            if (deadline && Clock::now() >= *deadline) {
                ::close(fd);
                *err = errAETimeout;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ::close(fd);
        *err = connectionInvalid; // a port left behind by a program that ended
        return -1;
    }
    if (!sameUser(fd)) {
        ::close(fd);
        *err = errAEAccessDenied;
        return -1;
    }
    return fd;
}

struct HandlerEntry {
    AEEventHandlerUPP handler;
    SRefCon refcon;
};

std::mutex g_handlersMutex;
std::map<std::pair<AEEventClass, AEEventID>, HandlerEntry>& handlers()
{
    static std::map<std::pair<AEEventClass, AEEventID>, HandlerEntry> table;
    return table;
}

bool findHandler(AEEventClass eventClass, AEEventID eventID, HandlerEntry* found)
{
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    auto& table = handlers();
    for (auto key : {std::make_pair(eventClass, eventID), std::make_pair(eventClass, AEEventID(typeWildCard)),
                     std::make_pair(AEEventClass(typeWildCard), eventID),
                     std::make_pair(AEEventClass(typeWildCard), AEEventID(typeWildCard))}) {
        auto it = table.find(key);
        if (it != table.end()) {
            *found = it->second;
            return true;
        }
    }
    return false;
}

// Runs the handler for `event` and returns the reply to send.
AppleEvent answer(AppleEvent const& event)
{
    AEReturnID returnID = 0;
    AETransactionID transactionID = 0;
    AEGetAttributePtr(&event, keyReturnIDAttr, typeSInt16, nullptr, &returnID, sizeof returnID, nullptr);
    AEGetAttributePtr(&event, keyTransactionIDAttr, typeSInt32, nullptr, &transactionID, sizeof transactionID,
                      nullptr);
    AppleEvent reply;
    AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, returnID, transactionID, &reply);
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    AEGetAttributePtr(&event, keyEventClassAttr, typeType, nullptr, &eventClass, 4, nullptr);
    AEGetAttributePtr(&event, keyEventIDAttr, typeType, nullptr, &eventID, 4, nullptr);
    HandlerEntry entry;
    int32_t result = errAEEventNotHandled;
    if (findHandler(eventClass, eventID, &entry)) {
        try {
            result = entry.handler(&event, &reply, entry.refcon);
        } catch (...) {
            result = errAEEventNotHandled; // a handler's exception must not end the serving program
        }
    }
    if (result != noErr) {
        DescType type;
        if (AESizeOfParam(&reply, keyErrorNumber, &type, nullptr) != noErr)
            AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &result, sizeof result);
    }
    return reply;
}

} // namespace

namespace platform::carbon {

std::string appleEventFolder()
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        folder = std::string(runtime) + "/zelcapture-appleevents";
    else
        folder = "/tmp/zelcapture-appleevents-" + std::to_string(geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat info;
    // Not followed if it is a link; refused if anyone else could plant or read a port in it.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        return std::string();
    return folder;
}

OSType registeredSignature(pid_t pid)
{
    for (PortEntry const& entry : ports(appleEventFolder()))
        if (entry.pid == pid)
            return entry.signature;
    return 0;
}

AppleEventPort::AppleEventPort(OSType signature) : m_socket(-1), m_path{}
{
    std::string folder = appleEventFolder();
    if (folder.empty())
        throw SetupException("The Apple Event folder is missing or not private to this user", EACCES);
    const pid_t self = getpid();
    // Ports left by an earlier port of this process id, or by programs that ended without removing theirs.
    for (PortEntry const& entry : ports(folder))
        if (entry.pid == self || (::kill(entry.pid, 0) != 0 && errno == ESRCH))
            ::unlink(entry.path.c_str());
    std::string path = folder + "/" + std::to_string(self) + "-" + hexCode(signature);
    sockaddr_un address;
    if (!fillAddress(&address, path))
        throw SetupException("The Apple Event port path is too long: " + path, ENAMETOOLONG);
    ::unlink(path.c_str());
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        throw SetupException("Cannot make the Apple Event port", errno);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 16) != 0) {
        int error = errno;
        ::close(m_socket);
        throw SetupException("Cannot open the Apple Event port " + path, error);
    }
    std::memcpy(m_path, path.c_str(), path.size() + 1);
}

AppleEventPort::~AppleEventPort()
{
    ::unlink(m_path);
    ::close(m_socket);
}

bool AppleEventPort::serve(double seconds)
{
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (!waitFor(m_socket, POLLIN, &until))
        return false;
    int peer = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0)
        return false;
    if (!sameUser(peer)) {
        ::close(peer);
        return true;
    }
    auto io = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kServeIOSeconds));
    AppleEvent event{typeNull, nullptr};
    OSErr err = noErr;
    if (receiveMessage(peer, &event, &err, &io) == IO::Done && err == noErr) {
        AppleEvent reply = answer(event);
        io = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kServeIOSeconds));
        sendMessage(peer, reply, &io); // a sender that asked for no reply has gone: nothing to do
        AEDisposeDesc(&reply);
    }
    AEDisposeDesc(&event);
    ::close(peer);
    return true;
}

} // namespace platform::carbon

OSErr AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, long timeOutInTicks)
{
    if (reply)
        AEInitializeDesc(reply);
    if (!event || event->descriptorType != typeAppleEvent || !event->dataHandle)
        return errAENotAppleEvent;
    if (sendMode != kAENoReply && sendMode != kAEWaitReply)
        return paramErr;
    if (sendMode == kAEWaitReply && !reply)
        return paramErr;
    Clock::time_point until;
    Clock::time_point const* deadline = nullptr;
    if (timeOutInTicks != kNoTimeOut) {
        long ticks = timeOutInTicks == kAEDefaultTimeout ? kDefaultTimeoutTicks : std::max(timeOutInTicks, 0L);
        until = Clock::now() + std::chrono::microseconds(int64_t(ticks) * 1000000 / 60);
        deadline = &until;
    }
    std::string path;
    OSErr err = resolve(event, &path);
    if (err)
        return err;
    int fd = connectPort(path, deadline, &err);
    if (fd < 0)
        return err;
    IO io = sendMessage(fd, *event, deadline);
    if (io == IO::Done && sendMode == kAEWaitReply) {
        err = noErr;
        io = receiveMessage(fd, reply, &err, deadline);
    }
    ::close(fd);
    switch (io) {
    case IO::Done: return err;
    case IO::TimedOut: return errAETimeout;
    case IO::Failed: return connectionInvalid; // the program closed the connection without an answer
    }
    return connectionInvalid;
}

OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler, SRefCon refcon,
                            Boolean)
{
    if (!handler)
        return paramErr;
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    handlers()[{eventClass, eventID}] = HandlerEntry{handler, refcon};
    return noErr;
}

OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler, Boolean)
{
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    auto& table = handlers();
    auto it = table.find({eventClass, eventID});
    if (it == table.end() || (handler && it->second.handler != handler))
        return errAEEventNotHandled; // no such handler installed
    table.erase(it);
    return noErr;
}
