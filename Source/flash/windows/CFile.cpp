#include "flash/windows/CFile.h"

#include <cstring>
#include <vector>

namespace {

// Owns one Core Foundation reference for a scope.
struct Owned {
    CFTypeRef ref;
    explicit Owned(CFTypeRef r) : ref(r) {}
    ~Owned()
    {
        if (ref)
            CFRelease(ref);
    }
    Owned(Owned const&) = delete;
    Owned& operator=(Owned const&) = delete;
};

} // namespace

void CFileException::ThrowErrno(int)
{
    throw CFileException();
}

CFile::CFile() : m_ref{}, m_fork(0), m_writeError(false) {}

CFile::~CFile()
{
    Close();
}

bool CFile::Open(CString const& path, unsigned flags)
{
    Close();
    m_writeError = false;
    if (path.IsEmpty())
        return false;
    Owned url(CFURLCreateWithFileSystemPath(nullptr, path.GetCFString(), kCFURLPOSIXPathStyle, false));
    if (!url.ref)
        return false;
    auto fileURL = static_cast<CFURLRef>(url.ref);
    Owned name(CFURLCopyLastPathComponent(fileURL));
    Owned folderURL(CFURLCreateCopyDeletingLastPathComponent(nullptr, fileURL));
    FSRef folder;
    if (!name.ref || !folderURL.ref || !CFURLGetFSRef(static_cast<CFURLRef>(folderURL.ref), &folder))
        return false;

    auto fileName = static_cast<CFStringRef>(name.ref);
    std::vector<UniChar> units(size_t(CFStringGetLength(fileName)));
    CFStringGetCharacters(fileName, CFRangeMake(0, CFIndex(units.size())), units.data());
    OSErr err = FSCreateFileUnicode(&folder, units.size(), units.data(), 0, nullptr, &m_ref, nullptr);
    if (err == dupFNErr) {
        std::vector<uint8_t> fsPath(sizeof m_ref.path);
        if (!CFURLGetFileSystemRepresentation(fileURL, true, fsPath.data(), CFIndex(fsPath.size())))
            return false;
        err = FSPathMakeRef(fsPath.data(), &m_ref, nullptr);
    }
    if (err != noErr)
        return false;

    HFSUniStr255 forkName;
    if (FSGetDataForkName(&forkName) != noErr)
        return false;
    int8_t permission = (flags & modeReadWrite) ? fsRdWrPerm : (flags & modeWrite) ? fsWrPerm : fsCurPerm;
    FSIORefNum fork = 0;
    if (FSOpenFork(&m_ref, forkName.length, forkName.unicode, permission, &fork) != noErr)
        return false;
    m_fork = fork;
    if ((flags & modeCreate) && FSSetForkSize(m_fork, fsFromStart, 0) != noErr) {
        Close();
        return false;
    }
    return true;
}

unsigned CFile::Read(void* buffer, unsigned count)
{
    ByteCount done = 0;
    if (m_fork)
        FSReadFork(m_fork, fsAtMark, 0, count, buffer, &done);
    return unsigned(done);
}

void CFile::Write(void const* buffer, unsigned count)
{
    ByteCount done = 0;
    if (!m_fork || FSWriteFork(m_fork, fsAtMark, 0, count, buffer, &done) != noErr || done != count)
        m_writeError = true;
}

unsigned long long CFile::Seek(long long offset, unsigned from)
{
    uint16_t mode = from == begin ? fsFromStart : from == current ? fsFromMark : from == end ? fsFromLEOF : fsAtMark;
    if (!m_fork || FSSetForkPosition(m_fork, mode, mode == fsAtMark ? 0 : offset) != noErr)
        return 0;
    return GetPosition();
}

unsigned long long CFile::GetPosition() const
{
    int64_t position = 0;
    if (!m_fork || FSGetForkPosition(m_fork, &position) != noErr)
        return 0;
    return uint64_t(position);
}

unsigned long long CFile::GetLength() const
{
    int64_t size = 0;
    if (!m_fork || FSGetForkSize(m_fork, &size) != noErr)
        return 0;
    return uint64_t(size);
}

void CFile::Close()
{
    if (m_fork) {
        FSCloseFork(m_fork);
        m_fork = 0;
    }
}
