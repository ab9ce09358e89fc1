// The DeltaRLE decoders on arbitrary bytes: the first bytes choose the image
// size, the start and the pixel layout, the rest is the stream. Nothing may
// be read or written outside the stream and the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/karv/DeltaRLE.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int width = 1 + data[0] % 40;
    const int height = 1 + data[1] % 30;
    const int x = data[2] % (width + 2) - 1;
    const int y = data[3] % (height + 2) - 1;
    const int layout = data[4] % 4;
    const uint8_t* stream = data + 5;
    const size_t length = size - 5;
    std::vector<unsigned char> image(size_t(width) * size_t(height) * 4);
    switch (layout) {
    case 0: DeltaRLE::decompress32(image.data(), stream, length, width, height, x, y, width, height, 0x00FFFFFF); break;
    case 1: DeltaRLE::decompress32(image.data(), stream, length, width, height, x, y, width, height, 0xFFFFFF00); break;
    case 2: DeltaRLE::decompress32to32(image.data(), stream, length, width, height, x, y, width, height); break;
    default: DeltaRLE::decompress8(image.data(), stream, length, width, height, x, y, width, height); break;
    }
    std::vector<unsigned char> pixels(64);
    DeltaRLE::decodeFragment16(stream, int(length > 4096 ? 4096 : length), pixels.data(), 32);
    DeltaRLE::decodeFragment8(stream, int(length > 4096 ? 4096 : length), pixels.data(), 64);
    return 0;
}
