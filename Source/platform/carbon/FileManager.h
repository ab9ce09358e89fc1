// The File Manager calls the framework makes, over POSIX files. An FSRef names
// an existing file or folder by its path; a fork reference number stands for
// an open file (only data forks exist here). Fork numbers are process-wide and
// may be used from any thread, but one open fork is used by one thread at a time.
//
// Where a file sits in a folder that others may write to (such as /tmp), forks
// open without following a link in the file's own name and new files are
// private to the user (mode 0600); elsewhere new files get 0666 less the umask.
#pragma once

#include <cstdint>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/quicktime/MacTypes.h"

struct FSRef {
    char path[4096];
};

struct HFSUniStr255 {
    uint16_t length;
    UniChar unicode[255];
};

struct FSSpec;
struct FSCatalogInfo;
typedef uint32_t FSCatalogInfoBitmap;
typedef int16_t FSIORefNum;
typedef uint64_t ByteCount;
typedef uint64_t UniCharCount;

enum : uint16_t {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

enum : int8_t {
    fsCurPerm = 0, // as much as the file allows
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
};

enum : OSErr {
    posErr = -40,        // a position before the start of the file
    tmfoErr = -42,       // too many forks open
    wrPermErr = -61,     // the fork is not open for writing
    dupFNErr = -48,      // a file of that name exists
    permErr = -54,       // access denied
    rfNumErr = -51,      // no such fork reference number
    afpAccessDenied = -5000,
    dirNFErr = -120,     // the folder does not exist
    notAFileErr = -1302, // a folder where a file was expected
    errFSBadForkName = -1409,
};

// 0 and a reference to the existing file or folder at `path` (UTF-8), or fnfErr.
OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory);
// The path an FSRef names, zero-terminated; bdNamErr when it does not fit.
OSErr FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize);
// A reference to the existing file or folder the URL names.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* ref);

// Makes a new empty file `name` (UTF-16) in the folder `parent`: dupFNErr when
// an entry of that name exists (a link included), bdNamErr for an empty name,
// one with a slash, "." or "..". Catalogue information is not supported and
// must be null; `newSpec` must be null.
OSErr FSCreateFileUnicode(const FSRef* parent, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec);
// Removes the file (or the empty folder).
OSErr FSDeleteObject(const FSRef* ref);

// The name of the data fork (empty).
OSErr FSGetDataForkName(HFSUniStr255* dataForkName);
// Opens the file's data fork at position 0; only the data fork exists.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, int8_t permissions,
                 FSIORefNum* forkRefNum);
// Reads at the position given by `positionMode` and `positionOffset` (fsAtMark:
// the current one); the mark moves past what was read. eofErr when the file ended first.
OSErr FSReadFork(FSIORefNum fork, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount, void* buffer,
                 ByteCount* actualCount);
// Writes likewise; a short write is an error (dskFulErr when the disk is full).
OSErr FSWriteFork(FSIORefNum fork, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount);
OSErr FSSetForkPosition(FSIORefNum fork, uint16_t positionMode, int64_t positionOffset);
OSErr FSGetForkPosition(FSIORefNum fork, int64_t* position);
OSErr FSGetForkSize(FSIORefNum fork, int64_t* forkSize);
// Sets the fork's size to the position given; the mark stays unless it is past the new end.
OSErr FSSetForkSize(FSIORefNum fork, uint16_t positionMode, int64_t positionOffset);
OSErr FSCloseFork(FSIORefNum fork);
