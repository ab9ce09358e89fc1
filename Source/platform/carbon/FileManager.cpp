#include "platform/carbon/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/posix/SharedFolderFile.h"

namespace {

// Open forks: reference number -> descriptor and what it was opened for.
struct Fork {
    int fd;
    bool canRead;
    bool canWrite;
};

std::mutex g_forksLock;
std::map<FSIORefNum, Fork> g_forks;
FSIORefNum g_nextFork = 1;

bool lookup(FSIORefNum number, Fork& fork)
{
    std::lock_guard<std::mutex> lock(g_forksLock);
    auto it = g_forks.find(number);
    if (it == g_forks.end())
        return false;
    fork = it->second;
    return true;
}

OSErr errorFor(int error)
{
    switch (error) {
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case EACCES: case EPERM: case EROFS: case ELOOP: return permErr;
    case EISDIR: return notAFileErr;
    case ENOSPC: case EDQUOT: return dskFulErr;
    case ENAMETOOLONG: return bdNamErr;
    case EMFILE: case ENFILE: return tmfoErr;
    default: return ioErr;
    }
}

bool setPath(FSRef* ref, std::string const& path)
{
    if (path.size() >= sizeof ref->path)
        return false;
    std::memcpy(ref->path, path.c_str(), path.size() + 1);
    return true;
}

std::string utf8Name(UniCharCount length, const UniChar* name)
{
    CFStringRef s = CFStringCreateWithCharacters(nullptr, name, CFIndex(length));
    if (!s)
        return {};
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(size_t(size), '\0');
    bool ok = CFStringGetCString(s, out.data(), size, kCFStringEncodingUTF8);
    CFRelease(s);
    if (!ok)
        return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The absolute offset a position mode names, or -1.
int64_t positionFor(Fork const& fork, uint16_t mode, int64_t offset)
{
    int64_t base = 0;
    switch (mode & 3) {
    case fsAtMark: return lseek(fork.fd, 0, SEEK_CUR);
    case fsFromStart: base = 0; break;
    case fsFromLEOF: {
        struct stat st;
        if (fstat(fork.fd, &st) != 0)
            return -1;
        base = st.st_size;
        break;
    }
    case fsFromMark: base = lseek(fork.fd, 0, SEEK_CUR); break;
    }
    if (base < 0)
        return -1;
    return base + offset;
}

OSErr moveTo(Fork const& fork, uint16_t mode, int64_t offset)
{
    int64_t position = positionFor(fork, mode, offset);
    if (position < 0)
        return posErr;
    if (lseek(fork.fd, position, SEEK_SET) < 0)
        return errorFor(errno);
    return noErr;
}

} // namespace

OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory)
{
    if (!path || !ref || !*path)
        return paramErr;
    std::string p(reinterpret_cast<const char*>(path));
    struct stat st;
    if (stat(p.c_str(), &st) != 0)
        return errorFor(errno);
    if (!setPath(ref, p))
        return bdNamErr;
    if (isDirectory)
        *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize)
{
    if (!ref || !path)
        return paramErr;
    size_t length = strnlen(ref->path, sizeof ref->path);
    if (length + 1 > maxPathSize)
        return bdNamErr;
    std::memcpy(path, ref->path, length + 1);
    return noErr;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref)
{
    uint8_t path[sizeof ref->path];
    if (!url || !ref || !CFURLGetFileSystemRepresentation(url, true, path, sizeof path))
        return false;
    return FSPathMakeRef(path, ref, nullptr) == noErr;
}

OSErr FSCreateFileUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name, FSCatalogInfoBitmap,
                          const FSCatalogInfo* catalogInfo, FSRef* newRef, FSSpec* newSpec)
{
    if (!parent || !name || catalogInfo || newSpec)
        return paramErr;
    std::string file = utf8Name(nameLength, name);
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos)
        return bdNamErr;
    struct stat st;
    if (stat(parent->path, &st) != 0)
        return errorFor(errno);
    if (!S_ISDIR(st.st_mode))
        return dirNFErr;
    std::string folder(parent->path);
    std::string path = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + file;
    if (path.size() >= sizeof parent->path)
        return bdNamErr;
    // O_EXCL also refuses an existing link of that name, dangling or not.
    int fd = platform::posix::openFile(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return errorFor(errno);
    close(fd);
    if (newRef)
        setPath(newRef, path);
    return noErr;
}

OSErr FSDeleteObject(const FSRef* ref)
{
    if (!ref)
        return paramErr;
    struct stat st;
    if (lstat(ref->path, &st) != 0)
        return errorFor(errno);
    int result = S_ISDIR(st.st_mode) ? rmdir(ref->path) : unlink(ref->path);
    return result == 0 ? OSErr(noErr) : errorFor(errno);
}

OSErr FSGetDataForkName(HFSUniStr255* dataForkName)
{
    if (!dataForkName)
        return paramErr;
    dataForkName->length = 0;
    return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar*, int8_t permissions,
                 FSIORefNum* forkRefNum)
{
    if (!ref || !forkRefNum)
        return paramErr;
    *forkRefNum = 0;
    if (forkNameLength != 0)
        return errFSBadForkName;
    std::string path(ref->path, strnlen(ref->path, sizeof ref->path));
    Fork fork{-1, false, false};
    switch (permissions & 3) {
    case fsRdPerm: fork = {platform::posix::openFile(path, O_RDONLY), true, false}; break;
    case fsWrPerm: fork = {platform::posix::openFile(path, O_WRONLY), false, true}; break;
    case fsRdWrPerm: fork = {platform::posix::openFile(path, O_RDWR), true, true}; break;
    default:
        fork = {platform::posix::openFile(path, O_RDWR), true, true};
        if (fork.fd < 0 && (errno == EACCES || errno == EROFS))
            fork = {platform::posix::openFile(path, O_RDONLY), true, false};
        break;
    }
    if (fork.fd < 0)
        return errorFor(errno);
    struct stat st;
    if (fstat(fork.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fork.fd);
        return notAFileErr;
    }
    std::lock_guard<std::mutex> lock(g_forksLock);
    // Reference numbers are positive 16-bit values; reuse the lowest free one after a wrap.
    for (int tries = 0; tries < 0x7FFF; ++tries) {
        FSIORefNum number = g_nextFork;
        g_nextFork = FSIORefNum(g_nextFork == 0x7FFF ? 1 : g_nextFork + 1);
        if (g_forks.count(number) == 0) {
            g_forks[number] = fork;
            *forkRefNum = number;
            return noErr;
        }
    }
    close(fork.fd);
    return tmfoErr;
}

OSErr FSReadFork(FSIORefNum number, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount)
{
    if (actualCount)
        *actualCount = 0;
    Fork fork;
    if (!lookup(number, fork))
        return rfNumErr;
    if (!fork.canRead)
        return permErr;
    if (!buffer && requestCount)
        return paramErr;
    if (OSErr err = moveTo(fork, positionMode, positionOffset); err != noErr)
        return err;
    ByteCount done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < requestCount) {
        ssize_t n = read(fork.fd, p + done, requestCount - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (actualCount)
                *actualCount = done;
            return errorFor(errno);
        }
        if (n == 0)
            break;
        done += ByteCount(n);
    }
    if (actualCount)
        *actualCount = done;
    return done < requestCount ? eofErr : noErr;
}

OSErr FSWriteFork(FSIORefNum number, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount)
{
    if (actualCount)
        *actualCount = 0;
    Fork fork;
    if (!lookup(number, fork))
        return rfNumErr;
    if (!fork.canWrite)
        return wrPermErr;
    if (!buffer && requestCount)
        return paramErr;
    if (OSErr err = moveTo(fork, positionMode, positionOffset); err != noErr)
        return err;
    ByteCount done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (done < requestCount) {
        ssize_t n = write(fork.fd, p + done, requestCount - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (actualCount)
                *actualCount = done;
            return n < 0 ? errorFor(errno) : OSErr(writErr);
        }
        done += ByteCount(n);
    }
    if (actualCount)
        *actualCount = done;
    return noErr;
}

OSErr FSSetForkPosition(FSIORefNum number, uint16_t positionMode, int64_t positionOffset)
{
    Fork fork;
    if (!lookup(number, fork))
        return rfNumErr;
    return moveTo(fork, positionMode, positionOffset);
}

OSErr FSGetForkPosition(FSIORefNum number, int64_t* position)
{
    Fork fork;
    if (!position || !lookup(number, fork))
        return position ? OSErr(rfNumErr) : OSErr(paramErr);
    off_t at = lseek(fork.fd, 0, SEEK_CUR);
    if (at < 0)
        return errorFor(errno);
    *position = at;
    return noErr;
}

OSErr FSGetForkSize(FSIORefNum number, int64_t* forkSize)
{
    Fork fork;
    if (!forkSize || !lookup(number, fork))
        return forkSize ? OSErr(rfNumErr) : OSErr(paramErr);
    struct stat st;
    if (fstat(fork.fd, &st) != 0)
        return errorFor(errno);
    *forkSize = st.st_size;
    return noErr;
}

OSErr FSSetForkSize(FSIORefNum number, uint16_t positionMode, int64_t positionOffset)
{
    Fork fork;
    if (!lookup(number, fork))
        return rfNumErr;
    if (!fork.canWrite)
        return wrPermErr;
    int64_t size = positionFor(fork, positionMode, positionOffset);
    if (size < 0)
        return posErr;
    if (ftruncate(fork.fd, size) != 0)
        return errorFor(errno);
    off_t mark = lseek(fork.fd, 0, SEEK_CUR);
    if (mark > size)
        lseek(fork.fd, size, SEEK_SET);
    return noErr;
}

OSErr FSCloseFork(FSIORefNum number)
{
    int fd;
    {
        std::lock_guard<std::mutex> lock(g_forksLock);
        auto it = g_forks.find(number);
        if (it == g_forks.end())
            return rfNumErr;
        fd = it->second.fd;
        g_forks.erase(it);
    }
    return close(fd) == 0 ? noErr : ioErr;
}
