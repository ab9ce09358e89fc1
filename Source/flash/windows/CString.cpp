#include "flash/windows/CString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CFMutableStringRef emptyString() { return CFStringCreateMutable(nullptr, 0); }

// 8-bit text as ASCII; what is not ASCII as UTF-8, and what is not UTF-8 either
// as Latin 1, which takes every byte, so the result is never null.
CFMutableStringRef decode8Bit(const char* text, size_t length)
{
    auto* bytes = reinterpret_cast<const uint8_t*>(text);
    CFStringRef decoded = nullptr;
    for (CFStringEncoding encoding : {kCFStringEncodingASCII, kCFStringEncodingUTF8, kCFStringEncodingISOLatin1}) {
        decoded = CFStringCreateWithBytes(nullptr, bytes, CFIndex(length), encoding, true);
        if (decoded)
            break;
    }
    if (!decoded)
        return emptyString();
    CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, decoded);
    CFRelease(decoded);
    return copy ? copy : emptyString();
}

CFMutableStringRef mutableCopy(CFStringRef string)
{
    CFMutableStringRef copy = string ? CFStringCreateMutableCopy(nullptr, 0, string) : nullptr;
    return copy ? copy : emptyString();
}

CFStringRef decodeFormat(const char* format)
{
    return decode8Bit(format ? format : "", format ? std::strlen(format) : 0);
}

} // namespace

CString::CString() : m_string(emptyString()), m_pUnicodeBuffer(nullptr) {}

CString::CString(const char* text) : m_string(nullptr), m_pUnicodeBuffer(nullptr)
{
    createFromANSIString(text);
}

CString::CString(CFStringRef string) : m_string(mutableCopy(string)), m_pUnicodeBuffer(nullptr) {}

CString::CString(CString const& other) : m_string(mutableCopy(other.m_string)), m_pUnicodeBuffer(nullptr) {}

CString::CString(unsigned short const* text) : m_string(nullptr), m_pUnicodeBuffer(nullptr)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    CFStringRef s = CFStringCreateWithCharacters(nullptr, text, CFIndex(length));
    m_string = mutableCopy(s);
    if (s)
        CFRelease(s);
}

CString::~CString()
{
    CFRelease(m_string);
    if (m_pUnicodeBuffer) {
        std::puts("*** Warning: CString m_pUnicodeBuffer not released! Releasing in destructor");
        std::free(m_pUnicodeBuffer);
    }
}

void CString::replace(CFMutableStringRef string)
{
    if (m_string)
        CFRelease(m_string);
    m_string = string ? string : emptyString();
}

bool CString::createFromANSIString(const char* text)
{
    replace(decode8Bit(text ? text : "", text ? std::strlen(text) : 0));
    return true;
}

bool CString::operator=(const char* text)
{
    return createFromANSIString(text);
}

bool CString::operator=(CFStringRef string)
{
    // Copy first: the string may be this object's own.
    CFMutableStringRef copy = mutableCopy(string);
    replace(copy);
    return true;
}

bool CString::operator=(CString const& other)
{
    return *this = static_cast<CFStringRef>(other.m_string);
}

CString& CString::operator+=(CFStringRef string)
{
    if (string == m_string) {
        CFStringRef copy = CFStringCreateCopy(nullptr, string);
        CFStringAppend(m_string, copy);
        CFRelease(copy);
    } else if (string) {
        CFStringAppend(m_string, string);
    }
    return *this;
}

CString& CString::operator+=(CString& other)
{
    return *this += static_cast<CFStringRef>(other.m_string);
}

int CString::GetLength() const
{
    return int(CFStringGetLength(m_string));
}

bool CString::IsEmpty() const
{
    return GetLength() == 0;
}

void CString::Empty()
{
    replace(emptyString());
}

int CString::CompareNoCase(CString& other)
{
    CFComparisonResult result = CFStringCompare(m_string, other.m_string, 0);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void CString::Format(CFStringRef format, ...)
{
    va_list args;
    va_start(args, format);
    CFStringRef text = CFStringCreateWithFormatAndArguments(nullptr, nullptr, format, args);
    va_end(args);
    replace(mutableCopy(text));
    if (text)
        CFRelease(text);
}

void CString::Format(const char* format, ...)
{
    CFStringRef decoded = decodeFormat(format);
    va_list args;
    va_start(args, format);
    CFStringRef text = CFStringCreateWithFormatAndArguments(nullptr, nullptr, decoded, args);
    va_end(args);
    CFRelease(decoded);
    replace(mutableCopy(text));
    if (text)
        CFRelease(text);
}

unsigned short* CString::GetBuffer()
{
    return GetBuffer(GetLength());
}

unsigned short* CString::GetBuffer(int n)
{
    // Never more units than the string holds: the copy reads only what is there.
    CFIndex count = n < 0 ? 0 : std::min<CFIndex>(n, CFStringGetLength(m_string));
    std::free(m_pUnicodeBuffer);
    m_pUnicodeBuffer = static_cast<unsigned short*>(std::malloc(size_t(count + 1) * sizeof(unsigned short)));
    if (!m_pUnicodeBuffer)
        return nullptr;
    if (count > 0)
        CFStringGetCharacters(m_string, CFRangeMake(0, count), m_pUnicodeBuffer);
    m_pUnicodeBuffer[count] = 0;
    return m_pUnicodeBuffer;
}

std::string CString::GetUTF8() const
{
    CFRange all = CFRangeMake(0, CFStringGetLength(m_string));
    CFIndex size = 0;
    CFStringGetBytes(m_string, all, kCFStringEncodingUTF8, 0, false, nullptr, 0, &size);
    std::string text(size_t(size), '\0');
    CFIndex used = 0;
    CFStringGetBytes(m_string, all, kCFStringEncodingUTF8, 0, false, reinterpret_cast<uint8_t*>(text.data()), size,
                     &used);
    text.resize(size_t(used));
    return text;
}

void CString::ReleaseBuffer(int)
{
    std::free(m_pUnicodeBuffer);
    m_pUnicodeBuffer = nullptr;
}

CStringA::~CStringA()
{
    if (m_buffer) {
        std::puts("*** Warning: CStringA buffer not released! Releasing in destructor");
        std::free(m_buffer);
    }
}

CStringA& CStringA::operator+=(CStringA& other)
{
    CString::operator+=(other);
    return *this;
}

CStringA& CStringA::operator+=(const char* text)
{
    if (!text)
        return *this;
    CFMutableStringRef decoded = decode8Bit(text, std::strlen(text));
    CFStringAppend(m_string, decoded);
    CFRelease(decoded);
    return *this;
}

CStringA& CStringA::operator+=(unsigned char c)
{
    char text = char(c);
    CFMutableStringRef decoded = decode8Bit(&text, 1);
    CFStringAppend(m_string, decoded);
    CFRelease(decoded);
    return *this;
}

char* CStringA::GetBuffer()
{
    // Measure, then fill: every character without an ASCII form becomes '?'.
    CFRange all = CFRangeMake(0, CFStringGetLength(m_string));
    CFIndex size = 0;
    CFStringGetBytes(m_string, all, kCFStringEncodingASCII, '?', false, nullptr, 0, &size);
    std::free(m_buffer);
    m_buffer = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (!m_buffer)
        return nullptr;
    CFIndex used = 0;
    CFStringGetBytes(m_string, all, kCFStringEncodingASCII, '?', false, reinterpret_cast<uint8_t*>(m_buffer), size,
                     &used);
    m_buffer[used] = 0;
    return m_buffer;
}

char* CStringA::GetBuffer(int)
{
    return GetBuffer();
}

void CStringA::ReleaseBuffer(int)
{
    std::free(m_buffer);
    m_buffer = nullptr;
}
