// The records of an SWF movie the reader knows: the stage rectangle, the
// header, and one step of a tag walk with its callbacks. Plain values, used on
// the caller's thread.
#pragma once

#include <cstdint>

#include "flash/reader/SWFIterator.h"

namespace SWFParse {

constexpr uint32_t kSignatureFWS = 0x465753; // 'F' 'W' 'S', uncompressed

// RECT in twips.
struct SWFRect {
    int32_t Xmin = 0;
    int32_t Xmax = 0;
    int32_t Ymin = 0;
    int32_t Ymax = 0;

    // A 5-bit field size, then the four values as signed fields of that size.
    void Read(ISWFIterator& in);
    // Always 31-bit fields (17 bytes once the last partial byte goes out).
    void Write(ISWFIterator& out) const;
};

struct SWFHeader {
    uint32_t signature = 0; // first byte in bits 16-23, second in 8-15, third in 0-7
    uint8_t version = 0;
    uint32_t fileLength = 0;
    SWFRect frameSize;
    uint16_t frameRate = 0; // 8.8 fixed point
    uint16_t frameCount = 0;

    void Read(ISWFIterator& in);
    void Write(ISWFIterator& out) const;
};

// A tag callback: (cursor at the tag's body, tag code, tag length, user value).
typedef void (*SWFTagProc)(ISWFIterator& in, int code, int length, unsigned long long user);
// An action callback: (cursor at the action's data, action code, data length, user value).
typedef void (*SWFActionProc)(ISWFIterator& in, int code, int length, unsigned long long user);

struct SWFTagCallback {
    uint32_t code = 0;
    uint32_t length = 0;
    SWFTagProc tagProc = nullptr;
    SWFActionProc actionProc = nullptr;
    unsigned long long user = 0;

    // Reads one tag header, runs the callbacks, and leaves the cursor after the
    // tag. A tag whose body would run past the end of the source, or longer
    // than a callback can be told (above 2^31 - 1 bytes), throws CFileException.
    void Read(ISWFIterator& in);
    // Walks the DoAction body at the cursor up to its End action; an action
    // that would run past the tag's body (when Read set it) throws.
    void ParseAction(ISWFIterator& in);

    unsigned long long bodyEnd = 0; // the end of the tag being walked; 0: unbounded
};

} // namespace SWFParse
