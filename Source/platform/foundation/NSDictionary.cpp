#include "platform/foundation/NSDictionary.h"

#include <cstdio>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/foundation/AtomicFile.h"

NSString* NSString::stringWithUTF8String(std::string const& text)
{
    return static_cast<NSString*>((new NSString(text))->autorelease());
}

NSNumber* NSNumber::numberWithLongLong(long long value)
{
    return static_cast<NSNumber*>((new NSNumber(value))->autorelease());
}

NSNumber* NSNumber::numberWithDouble(double value)
{
    return static_cast<NSNumber*>((new NSNumber(value))->autorelease());
}

std::string NSNumber::description() const
{
    if (!m_isReal)
        return std::to_string(m_integer);
    char text[32];
    std::snprintf(text, sizeof text, "%g", m_real);
    return text;
}

NSDictionary::NSDictionary(std::initializer_list<Entry> entries)
{
    for (auto const& [key, value] : entries)
        setObject(key, value);
}

NSDictionary* NSDictionary::dictionaryWithEntries(std::initializer_list<Entry> entries)
{
    return static_cast<NSDictionary*>((new NSDictionary(entries))->autorelease());
}

NSDictionary::~NSDictionary()
{
    for (auto& entry : m_entries)
        entry.second->release();
}

NSObject* NSDictionary::objectForKey(std::string const& key) const
{
    for (auto const& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return nullptr;
}

void NSDictionary::setObject(std::string const& key, NSObject* value)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first != key)
            continue;
        if (!value) {
            it->second->release();
            m_entries.erase(it);
        } else {
            NSObjectAssign(it->second, value);
        }
        return;
    }
    if (value)
        m_entries.emplace_back(key, value->retain());
}

std::string NSDictionary::description() const
{
    std::string text = "{";
    for (auto const& [key, value] : m_entries)
        text += "\n    " + key + " = " + value->description() + ";";
    return text + (m_entries.empty() ? "}" : "\n}");
}

namespace {

// A Core Foundation copy of the value (the caller releases it), null for a
// kind of value a property list cannot hold.
CFTypeRef propertyListValue(NSObject const* value, int depth)
{
    if (depth > 32)
        return nullptr;
    if (auto* string = dynamic_cast<NSString const*>(value))
        return CFStringCreateWithCString(nullptr, string->UTF8String().c_str(), kCFStringEncodingUTF8);
    if (auto* number = dynamic_cast<NSNumber const*>(value)) {
        if (number->isReal()) {
            double real = number->doubleValue();
            return CFNumberCreate(nullptr, kCFNumberFloat64Type, &real);
        }
        int64_t integer = number->longLongValue();
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &integer);
    }
    auto* dictionary = dynamic_cast<NSDictionary const*>(value);
    if (!dictionary)
        return nullptr;
    CFMutableDictionaryRef result = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    for (auto const& [key, item] : dictionary->entries()) {
        CFTypeRef converted = propertyListValue(item, depth + 1);
        if (!converted) {
            CFRelease(result);
            return nullptr;
        }
        CFStringRef cfKey = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
        CFDictionarySetValue(result, cfKey, converted);
        CFRelease(cfKey);
        CFRelease(converted);
    }
    return result;
}

} // namespace

bool NSDictionary::writeToFile(std::string const& path, bool atomically) const
{
    CFTypeRef list = propertyListValue(this, 0);
    if (!list)
        return false;
    CFDataRef data = CFPropertyListCreateData(nullptr, list, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    CFRelease(list);
    if (!data)
        return false;
    const uint8_t* bytes = CFDataGetBytePtr(data);
    size_t size = size_t(CFDataGetLength(data));
    bool written = atomically ? platform::foundation::writeFileAtomically(path, bytes, size)
                              : platform::foundation::writeFileInPlace(path, bytes, size);
    CFRelease(data);
    return written;
}
