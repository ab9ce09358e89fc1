// Strings. A string keeps its characters as UTF-8 (what the property lists and
// most callers want); the UTF-16 view the calls count in is made on demand.
// UTF-16 input with an unpaired surrogate keeps U+FFFD in its place, so every
// string can always be written out as UTF-8.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/corefoundation/CFObject.h"

using namespace platform::corefoundation;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at `i`, advancing it; false for a malformed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
bool nextUtf8(std::string_view s, size_t& i, char32_t& c)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    int extra;
    char32_t min;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + size_t(extra) >= s.size())
        return false;
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = byte(i + size_t(k));
        if ((t & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i += size_t(extra) + 1;
    return true;
}

bool validUtf8(std::string_view s)
{
    char32_t c;
    for (size_t i = 0; i < s.size();)
        if (!nextUtf8(s, i, c))
            return false;
    return true;
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    char32_t c;
    for (size_t i = 0; i < utf8.size();) {
        if (!nextUtf8(utf8, i, c)) {
            // Cannot happen for a string's own bytes; guards foreign input.
            c = kReplacement;
            ++i;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 | (c >> 10));
            out += char16_t(0xDC00 | (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string fromUtf16(const char16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isUtf16(CFStringEncoding e)
{
    return e == kCFStringEncodingUTF16 || e == kCFStringEncodingUTF16BE || e == kCFStringEncodingUTF16LE;
}

// The highest code point a one-byte encoding maps one-to-one; 0 if unknown.
char32_t singleByteLimit(CFStringEncoding e)
{
    switch (e) {
    case kCFStringEncodingASCII: return 0x7F;
    // Mac Roman and Windows Latin 1 are taken as far as they agree with ASCII;
    // Latin 1 covers U+0000..U+00FF exactly.
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingWindowsLatin1: return 0x7F;
    case kCFStringEncodingISOLatin1: return 0xFF;
    default: return 0;
    }
}

bool decode(const uint8_t* bytes, size_t count, CFStringEncoding encoding, bool external, std::string& out)
{
    out.clear();
    if (encoding == kCFStringEncodingUTF8) {
        std::string_view view(reinterpret_cast<const char*>(bytes), count);
        if (external && view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF")
            view.remove_prefix(3);
        if (!validUtf8(view))
            return false;
        out.assign(view);
        return true;
    }
    if (isUtf16(encoding)) {
        if (count % 2)
            return false;
        bool big = encoding == kCFStringEncodingUTF16BE;
        bool little = encoding == kCFStringEncodingUTF16LE;
        size_t start = 0;
        if (encoding == kCFStringEncodingUTF16 && count >= 2) {
            // A byte-order mark decides; without one, host order (external: big endian).
            if (bytes[0] == 0xFE && bytes[1] == 0xFF)
                big = true, start = 2;
            else if (bytes[0] == 0xFF && bytes[1] == 0xFE)
                little = true, start = 2;
            else if (external)
                big = true;
        }
        if (!big && !little)
            little = true; // every host this runs on is little-endian
        std::u16string units;
        for (size_t i = start; i + 1 < count; i += 2)
            units += big ? char16_t(bytes[i] << 8 | bytes[i + 1]) : char16_t(bytes[i + 1] << 8 | bytes[i]);
        out = fromUtf16(units.data(), units.size());
        return true;
    }
    char32_t limit = singleByteLimit(encoding);
    if (!limit)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] > limit)
            return false;
        appendUtf8(out, bytes[i]);
    }
    return true;
}

CFStringRef make(std::string utf8) { return reinterpret_cast<CFStringRef>(static_cast<Object*>(new String(std::move(utf8)))); }

String* string(CFStringRef ref) { return as<String>(ref, kStringType); }

// Encodes UTF-16 units [from, to) of `s`; see CFStringGetBytes.
CFIndex encode(std::u16string const& units, CFIndex from, CFIndex to, CFStringEncoding encoding, uint8_t lossByte,
               bool external, uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen)
{
    CFIndex used = 0;
    CFIndex converted = 0;
    auto room = [&](CFIndex n) { return !buffer || used + n <= maxBufLen; };
    auto put = [&](uint8_t b) {
        if (buffer)
            buffer[used] = b;
        ++used;
    };
    if (isUtf16(encoding) && external && encoding == kCFStringEncodingUTF16) {
        if (room(2)) {
            put(0xFF), put(0xFE);
        }
    }
    for (CFIndex i = from; i < to;) {
        char32_t c = units[size_t(i)];
        CFIndex width = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < to && units[size_t(i) + 1] >= 0xDC00 && units[size_t(i) + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[size_t(i) + 1] - 0xDC00);
            width = 2;
        }
        if (encoding == kCFStringEncodingUTF8) {
            std::string bytes;
            appendUtf8(bytes, (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
            if (!room(CFIndex(bytes.size())))
                break;
            for (char b : bytes)
                put(uint8_t(b));
        } else if (isUtf16(encoding)) {
            bool big = encoding == kCFStringEncodingUTF16BE;
            if (!room(2 * width))
                break;
            for (CFIndex k = 0; k < width; ++k) {
                char16_t u = units[size_t(i + k)];
                if (big)
                    put(uint8_t(u >> 8)), put(uint8_t(u));
                else
                    put(uint8_t(u)), put(uint8_t(u >> 8));
            }
        } else {
            char32_t limit = singleByteLimit(encoding);
            if (!limit)
                break;
            if (!room(1))
                break;
            if (c <= limit)
                put(uint8_t(c));
            else if (lossByte)
                put(lossByte);
            else
                break;
        }
        i += width;
        converted += width;
    }
    if (usedBufLen)
        *usedBufLen = used;
    return converted;
}

std::string describe(CFTypeRef object)
{
    if (!object)
        return "(null)";
    if (auto* s = as<String>(object, kStringType))
        return s->value;
    if (auto* n = as<Number>(object, kNumberType)) {
        char text[64];
        if (n->isReal)
            std::snprintf(text, sizeof text, "%g", n->real);
        else
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n->integer));
        return text;
    }
    if (auto* b = as<BooleanObject>(object, kBooleanType))
        return b->value ? "true" : "false";
    if (auto* u = as<URL>(object, kURLType))
        return "file://" + u->path;
    char text[64];
    std::snprintf(text, sizeof text, "<CFType %p>", object);
    return text;
}

// printf with %@ for objects: each conversion is handed to vsnprintf on its own,
// with the argument it takes, so the arguments are consumed in order.
std::string format(std::string const& fmt, va_list args)
{
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        size_t start = i++;
        while (i < fmt.size() && std::strchr("-+ #0123456789.*", fmt[i]))
            ++i;
        std::string length;
        while (i < fmt.size() && std::strchr("hlLqjzt", fmt[i]))
            length += fmt[i++];
        if (i >= fmt.size())
            break;
        char conversion = fmt[i];
        std::string spec = fmt.substr(start, i - start + 1);
        if (spec.find('*') != std::string::npos) {
            // Widths taken from the arguments are not used by the framework.
            out += spec;
            continue;
        }
        char text[512];
        switch (conversion) {
        case '%': out += '%'; break;
        case '@': out += describe(va_arg(args, CFTypeRef)); break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
            if (length == "l" || length == "q" || length == "ll" || length == "j" || length == "z" || length == "t")
                std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, long long));
            else
                std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, int));
            out += text;
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (length == "L")
                std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, long double));
            else
                std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, double));
            out += text;
            break;
        case 's': {
            const char* s = va_arg(args, const char*);
            int n = std::snprintf(nullptr, 0, spec.c_str(), s ? s : "(null)");
            std::string piece(size_t(n > 0 ? n : 0), '\0');
            std::snprintf(piece.data(), piece.size() + 1, spec.c_str(), s ? s : "(null)");
            out += piece;
            break;
        }
        case 'p':
            std::snprintf(text, sizeof text, spec.c_str(), va_arg(args, void*));
            out += text;
            break;
        default: out += spec; break;
        }
    }
    return out;
}

} // namespace

std::string platform::corefoundation::formatWithArguments(std::string const& fmt, va_list args)
{
    return format(fmt, args);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cString, CFStringEncoding encoding)
{
    if (!cString)
        return nullptr;
    if (isUtf16(encoding))
        return nullptr; // a C string has no UTF-16 form
    std::string value;
    if (!decode(reinterpret_cast<const uint8_t*>(cString), std::strlen(cString), encoding, false, value))
        return nullptr;
    return make(std::move(value));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation)
{
    if (numBytes < 0 || (numBytes > 0 && !bytes))
        return nullptr;
    std::string value;
    if (!decode(bytes, size_t(numBytes), encoding, isExternalRepresentation, value))
        return nullptr;
    return make(std::move(value));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (numChars > 0 && !chars))
        return nullptr;
    return make(fromUtf16(reinterpret_cast<const char16_t*>(chars), size_t(numChars)));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef, CFDictionaryRef, CFStringRef fmt, ...)
{
    auto* f = string(fmt);
    if (!f)
        return nullptr;
    va_list args;
    va_start(args, fmt);
    std::string text = format(f->value, args);
    va_end(args);
    return make(std::move(text));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str)
{
    auto* s = string(str);
    return s ? make(s->value) : nullptr;
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex)
{
    return const_cast<CFMutableStringRef>(make(std::string()));
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef str)
{
    auto* s = string(str);
    return s ? const_cast<CFMutableStringRef>(make(s->value)) : nullptr;
}

void CFStringAppend(CFMutableStringRef str, CFStringRef appended)
{
    auto* s = string(str);
    auto* a = string(appended);
    if (s && a && !s->immortal)
        s->value += a->value;
}

void CFStringAppendCString(CFMutableStringRef str, const char* cString, CFStringEncoding encoding)
{
    auto* s = string(str);
    std::string value;
    if (s && !s->immortal && cString &&
        decode(reinterpret_cast<const uint8_t*>(cString), std::strlen(cString), encoding, false, value))
        s->value += value;
}

void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars)
{
    auto* s = string(str);
    if (s && !s->immortal && chars && numChars > 0)
        s->value += fromUtf16(reinterpret_cast<const char16_t*>(chars), size_t(numChars));
}

void CFStringAppendFormat(CFMutableStringRef str, CFDictionaryRef, CFStringRef fmt, ...)
{
    auto* s = string(str);
    auto* f = string(fmt);
    if (!s || !f || s->immortal)
        return;
    va_list args;
    va_start(args, fmt);
    s->value += format(f->value, args);
    va_end(args);
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    auto* s = string(str);
    if (!s || !buffer || bufferSize <= 0 || isUtf16(encoding))
        return false;
    if (encoding == kCFStringEncodingUTF8) {
        if (CFIndex(s->value.size()) >= bufferSize)
            return false;
        std::memcpy(buffer, s->value.c_str(), s->value.size() + 1);
        return true;
    }
    std::u16string units = toUtf16(s->value);
    CFIndex used = 0;
    CFIndex converted = encode(units, 0, CFIndex(units.size()), encoding, 0, false,
                               reinterpret_cast<uint8_t*>(buffer), bufferSize - 1, &used);
    if (converted != CFIndex(units.size()))
        return false;
    buffer[used] = '\0';
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding)
{
    auto* s = string(str);
    if (!s)
        return nullptr;
    if (encoding == kCFStringEncodingUTF8)
        return s->value.c_str();
    if (singleByteLimit(encoding)) {
        for (unsigned char c : s->value)
            if (c >= 0x80)
                return nullptr;
        return s->value.c_str();
    }
    return nullptr;
}

CFIndex CFStringGetLength(CFStringRef str)
{
    auto* s = string(str);
    if (!s)
        return 0;
    // UTF-16 units: one per code point below U+10000, two above.
    CFIndex units = 0;
    for (unsigned char c : s->value) {
        if ((c & 0xC0) != 0x80)
            units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index)
{
    auto* s = string(str);
    if (!s || index < 0)
        return 0;
    std::u16string units = toUtf16(s->value);
    return index < CFIndex(units.size()) ? units[size_t(index)] : 0;
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer)
{
    auto* s = string(str);
    if (!s || !buffer || range.location < 0 || range.length <= 0)
        return;
    std::u16string units = toUtf16(s->value);
    CFIndex end = std::min<CFIndex>(range.location + range.length, CFIndex(units.size()));
    for (CFIndex i = range.location; i < end; ++i)
        buffer[i - range.location] = units[size_t(i)];
}

CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         Boolean isExternalRepresentation, uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen)
{
    auto* s = string(str);
    if (usedBufLen)
        *usedBufLen = 0;
    if (!s || range.location < 0 || range.length < 0 || (buffer && maxBufLen < 0))
        return 0;
    std::u16string units = toUtf16(s->value);
    CFIndex end = std::min<CFIndex>(range.location + range.length, CFIndex(units.size()));
    if (range.location >= end)
        return 0;
    return encode(units, range.location, end, encoding, lossByte, isExternalRepresentation, buffer, maxBufLen,
                  usedBufLen);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (length < 0)
        return kCFNotFound;
    if (encoding == kCFStringEncodingUTF8)
        return length * 3; // a surrogate pair (2 units) takes 4 bytes, below 2 x 3
    if (isUtf16(encoding))
        return length * 2;
    if (singleByteLimit(encoding))
        return length;
    return kCFNotFound;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options)
{
    auto* x = string(a);
    auto* y = string(b);
    std::u16string u = x ? toUtf16(x->value) : std::u16string();
    std::u16string v = y ? toUtf16(y->value) : std::u16string();
    if (options & kCFCompareCaseInsensitive) {
        auto lower = [](std::u16string& w) {
            for (auto& c : w)
                if (c >= 'A' && c <= 'Z')
                    c = char16_t(c - 'A' + 'a');
        };
        lower(u);
        lower(v);
    }
    int r = u.compare(v);
    return r < 0 ? kCFCompareLessThan : r > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix)
{
    auto* s = string(str);
    auto* p = string(prefix);
    return s && p && s->value.compare(0, p->value.size(), p->value) == 0;
}

Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix)
{
    auto* s = string(str);
    auto* p = string(suffix);
    return s && p && s->value.size() >= p->value.size() &&
           s->value.compare(s->value.size() - p->value.size(), p->value.size(), p->value) == 0;
}

CFStringRef __CFStringMakeConstantString(const char* cString)
{
    static std::mutex mutex;
    static auto* table = new std::unordered_map<std::string, String*>();
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = (*table)[cString];
    if (!slot) {
        slot = new String(cString);
        slot->immortal = true;
    }
    return reinterpret_cast<CFStringRef>(static_cast<Object*>(slot));
}

namespace platform::corefoundation {

std::u16string utf16FromUtf8(std::string_view utf8) { return toUtf16(utf8); }

std::string utf8FromUtf16(const char16_t* units, size_t count) { return fromUtf16(units, count); }

} // namespace platform::corefoundation
