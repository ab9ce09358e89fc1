// Formats from an argument list, for callers that forward their own variable
// arguments (the Windows-style string class's Format).
#include <string>

#include "platform/corefoundation/CFObject.h"

using namespace platform::corefoundation;

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list arguments)
{
    auto* f = as<String>(format, kStringType);
    if (!f)
        return nullptr;
    return reinterpret_cast<CFStringRef>(static_cast<Object*>(new String(formatWithArguments(f->value, arguments))));
}
