// zel2 frame decoding on arbitrary bytes: a result of 0, 1 or 2 and no access
// outside the frame or the picture.
#include "codec/VeskH263.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int width = 1 + data[0] % 70, height = 1 + data[1] % 40;
    const bool rgb = data[2] & 1, bottomUp = data[2] & 2;
    const int bpp = rgb ? 3 : 4;
    const int rowBytes = (bottomUp ? -1 : 1) * width * bpp;
    data += 3;
    size -= 3;
    VeskH263 codec(2, 8, false);
    codec.init(width, height, rowBytes, rgb ? kPixelFormatRGB : kPixelFormatBGRA);
    std::vector<unsigned char> picture(static_cast<size_t>(width) * height * bpp, 0x40);
    unsigned char* first = bottomUp ? picture.data() + picture.size() + rowBytes : picture.data();
    std::unique_ptr<unsigned char[]> frame(new unsigned char[size ? size : 1]);
    if (size)
        std::memcpy(frame.get(), data, size);
    int r = codec.decompressFrame(frame.get(), size, first, picture.size());
    if (r < 0 || r > 2)
        std::abort();
    return 0;
}
