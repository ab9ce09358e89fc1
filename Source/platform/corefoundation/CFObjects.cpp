#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "platform/corefoundation/CFObject.h"

using namespace platform::corefoundation;

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};
const CFArrayCallBacks kCFTypeArrayCallBacks{0};

namespace {
BooleanObject s_true(true);
BooleanObject s_false(false);
} // namespace

const CFBooleanRef kCFBooleanTrue = reinterpret_cast<CFBooleanRef>(static_cast<Object*>(&s_true));
const CFBooleanRef kCFBooleanFalse = reinterpret_cast<CFBooleanRef>(static_cast<Object*>(&s_false));

namespace platform::corefoundation {
Array::~Array()
{
    for (CFTypeRef value : values)
        CFRelease(value);
}

Dictionary::~Dictionary()
{
    for (auto& [key, value] : entries) {
        CFRelease(key);
        CFRelease(value);
    }
}
} // namespace platform::corefoundation

namespace {

Object* object(CFTypeRef ref) { return static_cast<Object*>(const_cast<void*>(ref)); }

} // namespace

CFTypeRef CFRetain(CFTypeRef ref)
{
    if (Object* o = object(ref); o && !o->immortal)
        o->retainCount.fetch_add(1, std::memory_order_relaxed);
    return ref;
}

void CFRelease(CFTypeRef ref)
{
    Object* o = object(ref);
    if (!o || o->immortal)
        return;
    if (o->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete o;
}

CFIndex CFGetRetainCount(CFTypeRef ref)
{
    Object* o = object(ref);
    return o ? o->retainCount.load() : 0;
}

CFTypeID CFGetTypeID(CFTypeRef ref)
{
    Object* o = object(ref);
    return o ? o->typeID : 0;
}

CFTypeID CFStringGetTypeID() { return kStringType; }
CFTypeID CFNumberGetTypeID() { return kNumberType; }
CFTypeID CFBooleanGetTypeID() { return kBooleanType; }
CFTypeID CFDataGetTypeID() { return kDataType; }
CFTypeID CFArrayGetTypeID() { return kArrayType; }
CFTypeID CFDictionaryGetTypeID() { return kDictionaryType; }
CFTypeID CFURLGetTypeID() { return kURLType; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    Object* x = object(a);
    Object* y = object(b);
    if (!x || !y || x->typeID != y->typeID)
        return false;
    switch (x->typeID) {
    case kStringType:
        return static_cast<String*>(x)->value == static_cast<String*>(y)->value;
    case kNumberType: {
        auto* m = static_cast<Number*>(x);
        auto* n = static_cast<Number*>(y);
        if (m->isReal || n->isReal)
            return (m->isReal ? m->real : double(m->integer)) == (n->isReal ? n->real : double(n->integer));
        return m->integer == n->integer;
    }
    case kBooleanType:
        return static_cast<BooleanObject*>(x)->value == static_cast<BooleanObject*>(y)->value;
    case kDataType:
        return static_cast<Data*>(x)->bytes == static_cast<Data*>(y)->bytes;
    case kURLType:
        return static_cast<URL*>(x)->path == static_cast<URL*>(y)->path;
    case kArrayType: {
        auto& u = static_cast<Array*>(x)->values;
        auto& v = static_cast<Array*>(y)->values;
        if (u.size() != v.size())
            return false;
        for (size_t i = 0; i < u.size(); ++i)
            if (!CFEqual(u[i], v[i]))
                return false;
        return true;
    }
    case kDictionaryType: {
        auto* d = static_cast<Dictionary*>(x);
        auto* e = static_cast<Dictionary*>(y);
        if (d->entries.size() != e->entries.size())
            return false;
        for (auto& [key, value] : d->entries)
            if (!CFEqual(value, CFDictionaryGetValue(reinterpret_cast<CFDictionaryRef>(e), key)))
                return false;
        return true;
    }
    default:
        return false;
    }
}

// Numbers

namespace {

bool isRealType(CFNumberType type)
{
    return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type || type == kCFNumberFloatType ||
           type == kCFNumberDoubleType;
}

template <class T>
bool storeInteger(int64_t value, void* out)
{
    *static_cast<T*>(out) = static_cast<T>(value);
    return value >= int64_t(std::numeric_limits<T>::min()) && value <= int64_t(std::numeric_limits<T>::max());
}

template <class T>
bool storeTruncated(double value, void* out)
{
    // Truncation toward zero, saturating outside the type's range instead of being undefined.
    T result;
    if (std::isnan(value))
        result = 0;
    else if (value <= double(std::numeric_limits<T>::min()))
        result = std::numeric_limits<T>::min();
    else if (value >= double(std::numeric_limits<T>::max()))
        result = std::numeric_limits<T>::max();
    else
        result = static_cast<T>(value);
    *static_cast<T*>(out) = result;
    return double(result) == value;
}

} // namespace

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr)
{
    if (!valuePtr)
        return nullptr;
    auto* n = new Number();
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: n->integer = *static_cast<const int8_t*>(valuePtr); break;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: n->integer = *static_cast<const int16_t*>(valuePtr); break;
    case kCFNumberSInt32Type:
    case kCFNumberIntType: n->integer = *static_cast<const int32_t*>(valuePtr); break;
    case kCFNumberLongType: n->integer = *static_cast<const long*>(valuePtr); break;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType: n->integer = *static_cast<const int64_t*>(valuePtr); break;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: n->isReal = true; n->real = *static_cast<const float*>(valuePtr); break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: n->isReal = true; n->real = *static_cast<const double*>(valuePtr); break;
    default: delete n; return nullptr;
    }
    return reinterpret_cast<CFNumberRef>(static_cast<Object*>(n));
}

Boolean CFNumberIsFloatType(CFNumberRef number)
{
    auto* n = as<Number>(number, kNumberType);
    return n && n->isReal;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* out)
{
    auto* n = as<Number>(number, kNumberType);
    if (!n || !out)
        return false;
    if (isRealType(type)) {
        double v = n->isReal ? n->real : double(n->integer);
        if (type == kCFNumberFloat32Type || type == kCFNumberFloatType) {
            *static_cast<float*>(out) = float(v);
            return double(float(v)) == v;
        }
        *static_cast<double*>(out) = v;
        return n->isReal || int64_t(v) == n->integer;
    }
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return n->isReal ? storeTruncated<int8_t>(n->real, out) : storeInteger<int8_t>(n->integer, out);
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return n->isReal ? storeTruncated<int16_t>(n->real, out) : storeInteger<int16_t>(n->integer, out);
    case kCFNumberSInt32Type:
    case kCFNumberIntType: return n->isReal ? storeTruncated<int32_t>(n->real, out) : storeInteger<int32_t>(n->integer, out);
    case kCFNumberLongType: return n->isReal ? storeTruncated<long>(n->real, out) : storeInteger<long>(n->integer, out);
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType: return n->isReal ? storeTruncated<int64_t>(n->real, out) : storeInteger<int64_t>(n->integer, out);
    default: return false;
    }
}

Boolean CFBooleanGetValue(CFBooleanRef b)
{
    auto* o = as<BooleanObject>(b, kBooleanType);
    return o && o->value;
}

// Data

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length)
{
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    auto* d = new Data();
    d->bytes.assign(bytes, bytes + length);
    return reinterpret_cast<CFDataRef>(static_cast<Object*>(d));
}

const uint8_t* CFDataGetBytePtr(CFDataRef data)
{
    auto* d = as<Data>(data, kDataType);
    return d ? d->bytes.data() : nullptr;
}

CFIndex CFDataGetLength(CFDataRef data)
{
    auto* d = as<Data>(data, kDataType);
    return d ? CFIndex(d->bytes.size()) : 0;
}

// Arrays

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex count, const CFArrayCallBacks*)
{
    auto* a = new Array();
    for (CFIndex i = 0; i < count; ++i)
        a->values.push_back(CFRetain(values[i]));
    return reinterpret_cast<CFArrayRef>(static_cast<Object*>(a));
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks*)
{
    return reinterpret_cast<CFMutableArrayRef>(static_cast<Object*>(new Array()));
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value)
{
    if (auto* a = as<Array>(array, kArrayType))
        a->values.push_back(CFRetain(value));
}

CFIndex CFArrayGetCount(CFArrayRef array)
{
    auto* a = as<Array>(array, kArrayType);
    return a ? CFIndex(a->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    auto* a = as<Array>(array, kArrayType);
    if (!a || index < 0 || index >= CFIndex(a->values.size()))
        return nullptr;
    return a->values[size_t(index)];
}

// Dictionaries

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks* kc, const CFDictionaryValueCallBacks* vc)
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(alloc, count, kc, vc);
    for (CFIndex i = 0; i < count; ++i)
        CFDictionarySetValue(d, keys[i], values[i]);
    return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*)
{
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<Object*>(new Dictionary()));
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value)
{
    auto* d = as<Dictionary>(dict, kDictionaryType);
    if (!d || !key)
        return;
    CFRetain(value);
    for (auto& entry : d->entries) {
        if (CFEqual(entry.first, key)) {
            CFRelease(entry.second);
            entry.second = value;
            return;
        }
    }
    d->entries.emplace_back(CFRetain(key), value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key)
{
    auto* d = as<Dictionary>(dict, kDictionaryType);
    if (!d)
        return;
    for (auto it = d->entries.begin(); it != d->entries.end(); ++it) {
        if (CFEqual(it->first, key)) {
            CFRelease(it->first);
            CFRelease(it->second);
            d->entries.erase(it);
            return;
        }
    }
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key)
{
    auto* d = as<Dictionary>(dict, kDictionaryType);
    if (!d || !key)
        return nullptr;
    for (auto& [k, v] : d->entries)
        if (CFEqual(k, key))
            return v;
    return nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key)
{
    auto* d = as<Dictionary>(dict, kDictionaryType);
    if (!d || !key)
        return false;
    for (auto& entry : d->entries)
        if (CFEqual(entry.first, key))
            return true;
    return false;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict)
{
    auto* d = as<Dictionary>(dict, kDictionaryType);
    return d ? CFIndex(d->entries.size()) : 0;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values)
{
    auto* d = as<Dictionary>(dict, kDictionaryType);
    if (!d)
        return;
    for (size_t i = 0; i < d->entries.size(); ++i) {
        if (keys)
            keys[i] = d->entries[i].first;
        if (values)
            values[i] = d->entries[i].second;
    }
}
