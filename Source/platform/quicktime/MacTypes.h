// The basic types and result codes shared by the Movie Toolbox, the image
// compression calls and the Memory Manager. Every on-disk or cross-call field
// is fixed width: four-character codes and result codes never become `long`.
#pragma once

#include <cstdint>

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef int32_t Fixed;      // 16.16
typedef int32_t Fract;      // 2.30
typedef int16_t ScriptCode;
typedef unsigned char Str31[32];
typedef unsigned char Str255[256];
typedef const unsigned char* ConstStr255Param;

// Memory Manager handles: a pointer to a master pointer to the block. The
// master pointer stays put while the block is resized.
typedef char* Ptr;
typedef char** Handle;

// Builds a four-character code at compile time: FOUR_CHAR_CODE("vide").
constexpr uint32_t FOUR_CHAR_CODE(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8)
        | uint32_t(uint8_t(s[3]));
}

enum : OSErr {
    noErr = 0,
    writErr = -20,
    dskFulErr = -34,
    ioErr = -36,
    bdNamErr = -37,
    eofErr = -39,
    fnfErr = -43,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    invalidMedia = -2008,
    invalidTrack = -2009,
    invalidMovie = -2010,
    invalidDuration = -2014,
    badDataRefIndex = -2050,
    couldNotResolveDataRef = -2000,
    internalQuickTimeError = -2011,
    couldntGetRequiredComponent = -2012,
    invalidComponentID = -3000,
    codecErr = -8960,
    noCodecErr = -8961,
    codecBadDataErr = -8969,
};

// Memory Manager.
Handle NewHandle(int64_t size);
Handle NewHandleClear(int64_t size);
void DisposeHandle(Handle h);
int64_t GetHandleSize(Handle h);
// Grows or shrinks the block; new bytes are zero. The master pointer may move.
void SetHandleSize(Handle h, int64_t newSize);
// The result of the calling thread's last Memory Manager call.
OSErr MemError();
