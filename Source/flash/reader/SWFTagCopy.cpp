#include "flash/reader/SWFTagCopy.h"

#include <algorithm>
#include <vector>

namespace SWFParse {

void CopyTagWithLongHeader(ISWFIterator& in, ISWFIterator& out, int code, int length)
{
    if (code < 0 || code > 1023 || length < 0)
        CFileException::ThrowErrno(0);
    out << (unsigned short)(code * 64 + 63) << (unsigned int)length;
    // A large body goes over in slices, so a copy never holds more than one.
    constexpr int kSlice = 1 << 20;
    std::vector<unsigned char> buffer(size_t(std::min(length, kSlice)));
    unsigned long long at = in.GetPos();
    for (int done = 0; done < length;) {
        int n = std::min(length - done, kSlice);
        in.ReadBytes(at + (unsigned long long)done, buffer.data(), n);
        out.AppendBytes(buffer.data(), n);
        done += n;
    }
}

} // namespace SWFParse
