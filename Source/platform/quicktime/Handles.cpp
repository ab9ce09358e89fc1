#include "platform/quicktime/MacTypes.h"

#include <cstdlib>
#include <cstring>

namespace {

// The handle is the address of `data`, the record's first member, so a
// Handle converts back to its record.
struct HandleRecord {
    char* data;
    int64_t size;
};

thread_local OSErr t_memError = noErr;

HandleRecord* record(Handle h) { return reinterpret_cast<HandleRecord*>(h); }

Handle allocate(int64_t size, bool clear)
{
    if (size < 0) {
        t_memError = paramErr;
        return nullptr;
    }
    auto* rec = static_cast<HandleRecord*>(std::malloc(sizeof(HandleRecord)));
    // One extra byte so a zero-sized block still has an address.
    char* data = static_cast<char*>(clear ? std::calloc(size_t(size) + 1, 1) : std::malloc(size_t(size) + 1));
    if (!rec || !data) {
        std::free(rec);
        std::free(data);
        t_memError = memFullErr;
        return nullptr;
    }
    rec->data = data;
    rec->size = size;
    t_memError = noErr;
    return &rec->data;
}

} // namespace

Handle NewHandle(int64_t size) { return allocate(size, false); }

Handle NewHandleClear(int64_t size) { return allocate(size, true); }

void DisposeHandle(Handle h)
{
    if (!h) {
        t_memError = nilHandleErr;
        return;
    }
    std::free(record(h)->data);
    std::free(record(h));
    t_memError = noErr;
}

int64_t GetHandleSize(Handle h)
{
    if (!h) {
        t_memError = nilHandleErr;
        return 0;
    }
    t_memError = noErr;
    return record(h)->size;
}

void SetHandleSize(Handle h, int64_t newSize)
{
    if (!h || newSize < 0) {
        t_memError = h ? paramErr : nilHandleErr;
        return;
    }
    HandleRecord* rec = record(h);
    char* data = static_cast<char*>(std::realloc(rec->data, size_t(newSize) + 1));
    if (!data) {
        t_memError = memFullErr;
        return;
    }
    if (newSize > rec->size)
        std::memset(data + rec->size, 0, size_t(newSize - rec->size));
    rec->data = data;
    rec->size = newSize;
    t_memError = noErr;
}

OSErr MemError() { return t_memError; }
