// libmd names its context MD5_CTX too: its header is read under another name.
#define MD5_CTX libmd_MD5_CTX
#include <md5.h>
#undef MD5_CTX
#undef MD5_DIGEST_LENGTH

#include "platform/md5/MD5.h"

static_assert(sizeof(MD5_CTX) == sizeof(libmd_MD5_CTX), "the context mirrors libmd's");
static_assert(alignof(MD5_CTX) == alignof(libmd_MD5_CTX), "the context mirrors libmd's");

namespace {
libmd_MD5_CTX* native(MD5_CTX* context) { return reinterpret_cast<libmd_MD5_CTX*>(context); }
} // namespace

int MD5_Init(MD5_CTX* context)
{
    if (!context)
        return 0;
    MD5Init(native(context));
    return 1;
}

int MD5_Update(MD5_CTX* context, const void* data, size_t length)
{
    if (!context || (!data && length))
        return 0;
    if (length)
        MD5Update(native(context), static_cast<const uint8_t*>(data), length);
    return 1;
}

int MD5_Final(unsigned char* digest, MD5_CTX* context)
{
    if (!context || !digest)
        return 0;
    MD5Final(digest, native(context));
    return 1;
}
