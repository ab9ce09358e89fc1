// Windows-style strings held as Core Foundation mutable strings. The 8-bit text
// they take and give is ASCII: characters without an ASCII form become '?' in
// 8-bit copies; 8-bit text that is not ASCII is read as UTF-8 (as Latin 1 when
// it is not UTF-8 either). A string and the buffers it hands out belong to one
// thread at a time. A buffer from GetBuffer is a copy for reading: it lives
// until ReleaseBuffer, the next GetBuffer or the string's end, and writing
// into it changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/corefoundation/CoreFoundation.h"

class CString {
public:
    CString();
    CString(const char* text);
    CString(CFStringRef string);
    CString(CString const& other);
    // Zero-terminated UTF-16 text (null: empty).
    CString(unsigned short const* text);
    virtual ~CString();

    // Replaces the string with the decoded zero-terminated 8-bit text. Always true.
    bool createFromANSIString(const char* text);

    bool operator=(const char* text);
    bool operator=(CFStringRef string);
    bool operator=(CString const& other);
    CString& operator+=(CFStringRef string);
    CString& operator+=(CString& other);

    // In UTF-16 units.
    int GetLength() const;
    bool IsEmpty() const;
    void Empty();
    // -1, 0 or 1, comparing the characters exactly (case counts).
    int CompareNoCase(CString& other);

    // The string becomes the formatted text (printf conversions, %@ for a Core
    // Foundation object). The 8-bit format is decoded as the constructor does.
    void Format(CFStringRef format, ...);
    void Format(const char* format, ...);

    // A new UTF-16 copy of the first n units (all without an argument; n is held
    // to 0..length), zero-terminated. Replaces (frees) an earlier buffer.
    unsigned short* GetBuffer();
    unsigned short* GetBuffer(int n);
    void ReleaseBuffer(int unused = -1);

    // The whole string in UTF-8: what file calls take, since the 8-bit copies
    // lose every character outside ASCII.
    std::string GetUTF8() const;

    // The Core Foundation string, owned by this object.
    CFStringRef GetCFString() const { return m_string; }

protected:
    // Takes `string` over (a mutable copy of it is kept when it is not mutable).
    void replace(CFMutableStringRef string);
    CFMutableStringRef m_string;
    unsigned short* m_pUnicodeBuffer;
};

class CStringA : public CString {
public:
    CStringA() : m_buffer(nullptr) {}
    CStringA(const char* text) : CString(text), m_buffer(nullptr) {}
    CStringA(CString& other) : CString(other), m_buffer(nullptr) {}
    CStringA(CStringA const& other) : CString(other), m_buffer(nullptr) {}
    ~CStringA() override;

    bool operator=(const char* text) { return CString::operator=(text); }
    bool operator=(CString& other) { return CString::operator=(other); }
    bool operator=(CStringA const& other) { return CString::operator=(other); }
    CStringA& operator+=(CStringA& other);
    // Appends the zero-terminated text, decoded as the constructor does.
    CStringA& operator+=(const char* text);
    // Appends one character; a byte above 127 stands for the Latin 1 character.
    CStringA& operator+=(unsigned char c);

    // A new zero-terminated 8-bit copy of the whole string (the argument is not
    // used). Replaces (frees) an earlier 8-bit buffer.
    char* GetBuffer();
    char* GetBuffer(int unused);
    void ReleaseBuffer(int unused = -1);

private:
    char* m_buffer;
};

class CStringW : public CString {
public:
    using CString::CString;
    using CString::operator=;
};
