// File URLs: a POSIX path (UTF-8) and whether it names a folder.
#include <cstring>
#include <string>

#include "platform/corefoundation/CFObject.h"

using namespace platform::corefoundation;

namespace {

CFURLRef make(std::string path, bool isDirectory)
{
    return reinterpret_cast<CFURLRef>(static_cast<Object*>(new URL(std::move(path), isDirectory)));
}

CFStringRef makeString(std::string const& text)
{
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text.data()), CFIndex(text.size()),
                                   kCFStringEncodingUTF8, false);
}

// The path without trailing slashes, "/" staying "/".
std::string trimmed(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle, Boolean isDirectory)
{
    auto* p = as<String>(path, kStringType);
    if (!p)
        return nullptr;
    return make(p->value, isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const uint8_t* buffer, CFIndex bufLen,
                                                 Boolean isDirectory)
{
    if (!buffer || bufLen < 0)
        return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), size_t(bufLen));
    if (path.find('\0') != std::string::npos)
        return nullptr;
    return make(path, isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef component, Boolean isDirectory)
{
    auto* u = as<URL>(url, kURLType);
    auto* c = as<String>(component, kStringType);
    if (!u || !c)
        return nullptr;
    std::string path = u->path;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += c->value;
    return make(path, isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url)
{
    auto* u = as<URL>(url, kURLType);
    if (!u)
        return nullptr;
    std::string path = trimmed(u->path);
    if (path == "/")
        return make("/..", true); // as the system answers for the root
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return make("./", true);
    return make(path.substr(0, slash + 1), true);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url)
{
    auto* u = as<URL>(url, kURLType);
    if (!u)
        return nullptr;
    std::string path = trimmed(u->path);
    if (path == "/")
        return makeString(path);
    size_t slash = path.rfind('/');
    return makeString(slash == std::string::npos ? path : path.substr(slash + 1));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle)
{
    auto* u = as<URL>(url, kURLType);
    return u ? makeString(trimmed(u->path)) : nullptr;
}

Boolean CFURLHasDirectoryPath(CFURLRef url)
{
    auto* u = as<URL>(url, kURLType);
    return u && u->isDirectory;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, uint8_t* buffer, CFIndex maxBufLen)
{
    auto* u = as<URL>(url, kURLType);
    if (!u || !buffer || CFIndex(u->path.size()) >= maxBufLen)
        return false;
    std::memcpy(buffer, u->path.c_str(), u->path.size() + 1);
    return true;
}
