// A Windows-style file over the File Manager: one open data fork. A CFile
// belongs to one thread at a time; it closes its file when it ends.
#pragma once

#include <cstdint>

#include "flash/windows/CString.h"
#include "platform/carbon/FileManager.h"

class CFileException {
public:
    // Throws a CFileException; the number is not kept.
    [[noreturn]] static void ThrowErrno(int error);
};

class CFile {
public:
    enum : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
    };
    enum : unsigned { begin = 0, current = 1, end = 2 };

    CFile();
    ~CFile();
    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    // Opens (and, when it is missing, creates) the file at `path`: read-write
    // with modeReadWrite, write-only with modeWrite, else as much as the file
    // allows; modeCreate empties it. False, with no file made, when the path is
    // empty or its folder does not exist. A file already open is closed first.
    bool Open(CString const& path, unsigned flags);
    // Bytes read at the current position: fewer at the end of the file or on an error.
    unsigned Read(void* buffer, unsigned count);
    // Writes at the current position. A write that fails or falls short (a full
    // disk, a file not open for writing) sets the error flag.
    void Write(void const* buffer, unsigned count);
    // The new position, or 0 when the seek failed. `from` other than begin,
    // current or end leaves the position where it is.
    unsigned long long Seek(long long offset, unsigned from);
    unsigned long long GetPosition() const;
    unsigned long long GetLength() const;
    void Close();

    // True once a write on this file has failed since it was opened; callers
    // that write check it before they count the file as complete.
    bool HasWriteError() const { return m_writeError; }

private:
    FSRef m_ref;
    FSIORefNum m_fork;
    bool m_writeError;
};
