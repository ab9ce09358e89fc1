// Property lists through libplist, and the file URLs and read streams they are read from.
#include <plist/plist.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/corefoundation/CFObject.h"

using namespace platform::corefoundation;

namespace {

template <class Ref>
Ref refOf(Object* o)
{
    return reinterpret_cast<Ref>(o);
}

// libplist 2.2 keeps every integer as an unsigned 64-bit value; property lists
// store integers as signed, so the bits are taken back as signed (-1 stays -1).
CFTypeRef fromPlist(plist_t node, int depth)
{
    if (!node || depth > 64)
        return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return v ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        int64_t signedValue = static_cast<int64_t>(v);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &signedValue);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    case PLIST_STRING: {
        char* v = nullptr;
        plist_get_string_val(node, &v);
        CFTypeRef s = CFStringCreateWithCString(nullptr, v ? v : "", kCFStringEncodingUTF8);
        free(v);
        return s;
    }
    case PLIST_DATA: {
        char* v = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &v, &length);
        CFTypeRef d = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(v), CFIndex(length));
        free(v);
        return d;
    }
    case PLIST_ARRAY: {
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            CFTypeRef item = fromPlist(plist_array_get_item(node, i), depth + 1);
            if (!item) {
                CFRelease(array);
                return nullptr;
            }
            CFArrayAppendValue(array, item);
            CFRelease(item);
        }
        return array;
    }
    case PLIST_DICT: {
        CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
            free(key);
            CFTypeRef v = fromPlist(value, depth + 1);
            if (!v) {
                CFRelease(k);
                free(it);
                CFRelease(dict);
                return nullptr;
            }
            CFDictionarySetValue(dict, k, v);
            CFRelease(k);
            CFRelease(v);
        }
        free(it);
        return dict;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        double v = double(sec) + double(usec) * 1e-6;
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    default:
        return nullptr;
    }
}

plist_t toPlist(CFTypeRef ref, int depth)
{
    if (!ref || depth > 64)
        return nullptr;
    auto* o = static_cast<Object*>(const_cast<void*>(ref));
    switch (o->typeID) {
    case kStringType:
        return plist_new_string(static_cast<String*>(o)->value.c_str());
    case kBooleanType:
        return plist_new_bool(static_cast<BooleanObject*>(o)->value);
    case kNumberType: {
        auto* n = static_cast<Number*>(o);
        return n->isReal ? plist_new_real(n->real) : plist_new_uint(static_cast<uint64_t>(n->integer));
    }
    case kDataType: {
        auto* d = static_cast<Data*>(o);
        return plist_new_data(reinterpret_cast<const char*>(d->bytes.data()), d->bytes.size());
    }
    case kArrayType: {
        plist_t array = plist_new_array();
        for (CFTypeRef item : static_cast<Array*>(o)->values) {
            plist_t p = toPlist(item, depth + 1);
            if (!p) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, p);
        }
        return array;
    }
    case kDictionaryType: {
        plist_t dict = plist_new_dict();
        for (auto& [key, value] : static_cast<Dictionary*>(o)->entries) {
            auto* k = as<String>(key, kStringType);
            plist_t p = k ? toPlist(value, depth + 1) : nullptr;
            if (!p) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, k->value.c_str(), p);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

bool looksLikePlist(const std::vector<uint8_t>& bytes)
{
    static const char binaryMagic[] = "bplist00";
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), binaryMagic, 8) == 0)
        return true;
    // An XML property list: the first non-blank character opens a tag.
    for (uint8_t c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<' || c == 0xEF; // 0xEF: a UTF-8 byte-order mark
    }
    return false;
}

CFPropertyListRef parse(const std::vector<uint8_t>& bytes, CFPropertyListFormat* format)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max() || !looksLikePlist(bytes))
        return nullptr;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    bool binary = plist_is_binary(data, uint32_t(bytes.size()));
    plist_t root = nullptr;
    plist_from_memory(data, uint32_t(bytes.size()), &root);
    if (!root)
        return nullptr;
    CFPropertyListRef result = fromPlist(root, 0);
    plist_free(root);
    if (result && format)
        *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
    return result;
}

} // namespace

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags,
                                               CFPropertyListFormat* format, CFErrorRef* error)
{
    if (error)
        *error = nullptr;
    auto* d = as<Data>(data, kDataType);
    return d ? parse(d->bytes, format) : nullptr;
}

CFPropertyListRef CFPropertyListCreateWithStream(CFAllocatorRef, CFReadStreamRef stream, CFIndex streamLength,
                                                 CFOptionFlags, CFPropertyListFormat* format, CFErrorRef* error)
{
    if (error)
        *error = nullptr;
    auto* s = as<ReadStream>(stream, kReadStreamType);
    if (!s || !s->open)
        return nullptr;
    if (streamLength > 0 && CFIndex(s->contents.size()) > streamLength)
        s->contents.resize(size_t(streamLength));
    return parse(s->contents, format);
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef list, CFPropertyListFormat format,
                                   CFOptionFlags, CFErrorRef* error)
{
    if (error)
        *error = nullptr;
    plist_t root = toPlist(list, 0);
    if (!root)
        return nullptr;
    char* out = nullptr;
    uint32_t length = 0;
    if (format == kCFPropertyListBinaryFormat_v1_0)
        plist_to_bin(root, &out, &length);
    else
        plist_to_xml(root, &out, &length);
    plist_free(root);
    if (!out)
        return nullptr;
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const uint8_t*>(out), length);
    free(out);
    return data;
}

// Read streams

CFReadStreamRef CFReadStreamCreateWithFile(CFAllocatorRef, CFURLRef fileURL)
{
    auto* u = as<URL>(fileURL, kURLType);
    if (!u)
        return nullptr;
    return refOf<CFReadStreamRef>(new ReadStream(u->path));
}

Boolean CFReadStreamOpen(CFReadStreamRef stream)
{
    auto* s = as<ReadStream>(stream, kReadStreamType);
    if (!s)
        return false;
    std::ifstream in(s->path, std::ios::binary);
    if (!in)
        return false;
    s->contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    s->open = true;
    return true;
}

void CFReadStreamClose(CFReadStreamRef stream)
{
    if (auto* s = as<ReadStream>(stream, kReadStreamType)) {
        s->open = false;
        s->contents.clear();
    }
}
