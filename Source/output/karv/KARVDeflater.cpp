#include "output/karv/KARVDeflater.h"

#include <zlib.h>

#include <cstdio>
#include <limits>
#include <string>

#include "ZELCapture/ZELException.h"

namespace ZELCapture {

namespace {

[[noreturn]] void deflateFailed(int code)
{
    std::printf("deflate error = %d\n", code);
    std::fflush(stdout);
    throw ZELException("deflate error = " + std::to_string(code));
}

} // namespace

KARVDeflater::KARVDeflater(int level) : m_stream(std::make_unique<z_stream_s>())
{
    const int result = deflateInit2(m_stream.get(), level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        deflateFailed(result);
}

KARVDeflater::~KARVDeflater()
{
    deflateEnd(m_stream.get());
}

size_t KARVDeflater::bound(size_t length)
{
    return size_t(deflateBound(m_stream.get(), uLong(length)));
}

size_t KARVDeflater::deflate(const void* in, size_t length, void* out, size_t capacity)
{
    // zlib counts in uInt: one call takes at most 4 GiB either way, more than
    // a DRDT block can carry.
    if (length > std::numeric_limits<uInt>::max() || capacity < bound(length))
        deflateFailed(Z_BUF_ERROR);
    if (capacity > std::numeric_limits<uInt>::max())
        capacity = std::numeric_limits<uInt>::max();
    z_stream_s* s = m_stream.get();
    // A fresh stream for every rectangle, on the memory zlib already has.
    int result = deflateReset(s);
    if (result != Z_OK)
        deflateFailed(result);
    s->next_in = static_cast<Bytef*>(const_cast<void*>(in));
    s->avail_in = uInt(length);
    s->next_out = static_cast<Bytef*>(out);
    s->avail_out = uInt(capacity);
    result = ::deflate(s, Z_FINISH);
    if (result != Z_STREAM_END || s->avail_in != 0)
        deflateFailed(result < 0 ? result : Z_BUF_ERROR);
    return capacity - s->avail_out;
}

} // namespace ZELCapture
