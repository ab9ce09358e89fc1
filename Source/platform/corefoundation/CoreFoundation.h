// Core Foundation, as far as the framework calls it: reference-counted strings,
// numbers, data, arrays, dictionaries, URLs, read streams, property lists and
// the main bundle's Resources folder. Property lists are read and written
// through libplist (XML and binary forms); nothing here includes a libplist header.
//
// Objects follow the Create/Copy rule: a function whose name holds Create or
// Copy returns an object the caller releases; a Get function's result is borrowed.
// Retain and release are thread-safe; the objects themselves are not.
#pragma once

#include <cstdarg>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/corefoundation/CFTime.h"

typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef uint32_t CFStringEncoding;
typedef CFIndex CFNumberType;
typedef CFIndex CFPropertyListFormat;
typedef uint64_t CFOptionFlags;
typedef CFIndex CFURLPathStyle;

typedef const void* CFTypeRef;
typedef const void* CFPropertyListRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFReadStream* CFReadStreamRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFError* CFErrorRef;

#define kCFAllocatorDefault ((CFAllocatorRef) nullptr)

typedef uint16_t UniChar;
typedef uint32_t CFStringCompareFlags;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100,
    kCFStringEncodingInvalidId = 0xffffffffU,
};

enum : CFIndex { kCFNotFound = -1 };

enum : CFStringCompareFlags { kCFCompareCaseInsensitive = 1 };

typedef CFIndex CFComparisonResult;
enum : CFComparisonResult { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

enum : CFNumberType {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
};

enum : CFPropertyListFormat {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200,
};

enum : CFOptionFlags {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};

enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

// Callback records are accepted for source compatibility; containers always
// retain their keys and values and compare keys with CFEqual.
struct CFDictionaryKeyCallBacks { int version; };
struct CFDictionaryValueCallBacks { int version; };
struct CFArrayCallBacks { int version; };
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

// Generic object calls.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);

CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFBooleanGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFArrayGetTypeID();
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFURLGetTypeID();

// Strings are sequences of Unicode characters; lengths, ranges and indexes
// count UTF-16 units. Supported encodings: UTF-8, UTF-16 (host order, or
// big/little endian), ASCII, ISO Latin 1, Windows Latin 1 and Mac Roman (the
// last two as far as their Latin 1 range). Creating a string from bytes that
// are not valid in their encoding gives null; getting a string's bytes in an
// encoding that cannot hold one of its characters fails, unless a loss byte
// is given to stand in for it.
CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cString, CFStringEncoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex numBytes, CFStringEncoding,
                                    Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars);
// printf-style formats; %@ stands for a Core Foundation object (a string's
// characters, a number's value). formatOptions is ignored.
CFStringRef CFStringCreateWithFormat(CFAllocatorRef, CFDictionaryRef formatOptions, CFStringRef format, ...);
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef formatOptions, CFStringRef format,
                                                 va_list arguments);
CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef string);
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength, CFStringRef string);
void CFStringAppend(CFMutableStringRef, CFStringRef appended);
void CFStringAppendCString(CFMutableStringRef, const char* cString, CFStringEncoding);
void CFStringAppendCharacters(CFMutableStringRef, const UniChar* chars, CFIndex numChars);
void CFStringAppendFormat(CFMutableStringRef, CFDictionaryRef formatOptions, CFStringRef format, ...);
Boolean CFStringGetCString(CFStringRef, char* buffer, CFIndex bufferSize, CFStringEncoding);
// The string's bytes when they can be handed out without a conversion (UTF-8,
// or ASCII for a string of ASCII characters); null otherwise.
const char* CFStringGetCStringPtr(CFStringRef, CFStringEncoding);
CFIndex CFStringGetLength(CFStringRef);
UniChar CFStringGetCharacterAtIndex(CFStringRef, CFIndex index);
void CFStringGetCharacters(CFStringRef, CFRange range, UniChar* buffer);
// Converts the characters of `range` into `buffer` (null: only measures),
// stopping where the buffer is full or a character cannot be encoded and
// lossByte is 0. Returns the characters converted; *usedBufLen the bytes.
CFIndex CFStringGetBytes(CFStringRef, CFRange range, CFStringEncoding, uint8_t lossByte,
                         Boolean isExternalRepresentation, uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen);
// The most bytes `length` UTF-16 units can take in `encoding` (no terminator).
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding);
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
Boolean CFStringHasPrefix(CFStringRef string, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef string, CFStringRef suffix);
// A string constant that lives as long as the process (never released).
CFStringRef __CFStringMakeConstantString(const char* cString);
#define CFSTR(literal) __CFStringMakeConstantString("" literal "")

namespace platform::corefoundation {
// Text from other programs: exact for valid input; each malformed UTF-8 byte,
// and each unpaired surrogate, becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(const char16_t* units, size_t count);
} // namespace platform::corefoundation

// Numbers keep an integer or a real value. GetValue converts as Core Foundation
// does (a real asked for as an integer is truncated toward zero) and answers
// false when the conversion lost information.
CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType, const void* valuePtr);
Boolean CFNumberGetValue(CFNumberRef, CFNumberType, void* valuePtr);
Boolean CFNumberIsFloatType(CFNumberRef);

Boolean CFBooleanGetValue(CFBooleanRef);

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length);
const uint8_t* CFDataGetBytePtr(CFDataRef);
CFIndex CFDataGetLength(CFDataRef);

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFArrayCallBacks*);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks*);
void CFArrayAppendValue(CFMutableArrayRef, const void* value);
CFIndex CFArrayGetCount(CFArrayRef);
const void* CFArrayGetValueAtIndex(CFArrayRef, CFIndex index);

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks*, const CFDictionaryValueCallBacks*);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks*, const CFDictionaryValueCallBacks*);
void CFDictionarySetValue(CFMutableDictionaryRef, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef, const void* key);
const void* CFDictionaryGetValue(CFDictionaryRef, const void* key);
Boolean CFDictionaryContainsKey(CFDictionaryRef, const void* key);
CFIndex CFDictionaryGetCount(CFDictionaryRef);
// Keys and values in insertion order; either array may be null.
void CFDictionaryGetKeysAndValues(CFDictionaryRef, const void** keys, const void** values);

// File URLs: a POSIX path and whether it names a directory.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle, Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const uint8_t* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef component, Boolean isDirectory);
// The URL of the folder that holds `url`'s last component ("/a/b" -> "/a/").
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url);
// The last component without its slashes ("/a/b/" -> "b"; "/" -> "/").
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
// The POSIX path without a trailing slash (except for "/").
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle);
Boolean CFURLHasDirectoryPath(CFURLRef url);
// The path's bytes (UTF-8) with a terminating zero; false when it does not fit.
Boolean CFURLGetFileSystemRepresentation(CFURLRef, Boolean resolveAgainstBase, uint8_t* buffer, CFIndex maxBufLen);

CFReadStreamRef CFReadStreamCreateWithFile(CFAllocatorRef, CFURLRef fileURL);
Boolean CFReadStreamOpen(CFReadStreamRef);
void CFReadStreamClose(CFReadStreamRef);

// Property lists of strings, numbers, booleans, data, arrays and dictionaries.
// streamLength 0 reads the whole stream. Malformed input gives null.
CFPropertyListRef CFPropertyListCreateWithStream(CFAllocatorRef, CFReadStreamRef stream, CFIndex streamLength,
                                                 CFOptionFlags options, CFPropertyListFormat* format, CFErrorRef* error);
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error);
CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef list, CFPropertyListFormat format,
                                   CFOptionFlags options, CFErrorRef* error);

// The host application's bundle. Its Resources folder is taken from the
// ZELCAPTURE_RESOURCES environment variable, else "Resources" beside the executable.
CFBundleRef CFBundleGetMainBundle();
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// The URL of the file "name.type" (just "name" when type is null or empty) in
// the bundle's Resources folder, or null when no such file is there. The
// folder argument is not supported and must be null.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subDirectory);
