// Internal to the Core Foundation layer: the object model behind the opaque refs.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"

namespace platform::corefoundation {

enum TypeID : CFTypeID {
    kStringType = 7,
    kNumberType = 22,
    kBooleanType = 21,
    kDataType = 20,
    kArrayType = 19,
    kDictionaryType = 18,
    kURLType = 29,
    kReadStreamType = 38,
    kBundleType = 31,
};

struct Object {
    explicit Object(CFTypeID id) : typeID(id) {}
    virtual ~Object() = default;
    const CFTypeID typeID;
    std::atomic<CFIndex> retainCount{1};
    bool immortal = false;
};

template <class T>
T* as(CFTypeRef ref, CFTypeID id)
{
    auto* object = static_cast<Object*>(const_cast<void*>(ref));
    return object && object->typeID == id ? static_cast<T*>(object) : nullptr;
}

struct String : Object {
    explicit String(std::string v) : Object(kStringType), value(std::move(v)) {}
    std::string value;
};

// The text of a printf-style format with %@ for objects, consuming `arguments`.
std::string formatWithArguments(std::string const& format, va_list arguments);

struct Number : Object {
    Number() : Object(kNumberType) {}
    bool isReal = false;
    int64_t integer = 0;
    double real = 0.0;
};

struct BooleanObject : Object {
    explicit BooleanObject(bool v) : Object(kBooleanType), value(v) { immortal = true; }
    bool value;
};

struct Data : Object {
    Data() : Object(kDataType) {}
    std::vector<uint8_t> bytes;
};

struct Array : Object {
    Array() : Object(kArrayType) {}
    ~Array() override;
    std::vector<CFTypeRef> values;
};

struct Dictionary : Object {
    Dictionary() : Object(kDictionaryType) {}
    ~Dictionary() override;
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

struct URL : Object {
    URL(std::string p, bool dir) : Object(kURLType), path(std::move(p)), isDirectory(dir) {}
    std::string path;
    bool isDirectory;
};

struct ReadStream : Object {
    explicit ReadStream(std::string p) : Object(kReadStreamType), path(std::move(p)) {}
    std::string path;
    bool open = false;
    std::vector<uint8_t> contents;
};

} // namespace platform::corefoundation
