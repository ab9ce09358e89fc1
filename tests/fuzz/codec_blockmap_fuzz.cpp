// Block-type map and run-length readers on arbitrary bytes: results within
// their documented range and no access outside the buffers.
#include "codec/BlockTypeMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int count = data[0] | (data[1] & 0x0F) << 8; // up to 4095 entries
    data += 2;
    size -= 2;
    std::unique_ptr<unsigned char[]> input(new unsigned char[size ? size : 1]);
    if (size)
        std::memcpy(input.get(), data, size);
    std::unique_ptr<unsigned char[]> map(new unsigned char[count ? count : 1]);

    // The frame reader makes sure the header and its runs lie within the data.
    if (size >= 4) {
        uint32_t n = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
        if (n <= size - 4) {
            int r = decompressBlockHeaderSafe(input.get(), 2 * count, map.get(), count);
            if (r != -1 && r != static_cast<int>(4 + n))
                std::abort();
            if (r > 0) { // a valid map codes back to the same runs
                std::unique_ptr<unsigned char[]> again(new unsigned char[4 + count]);
                int m = compressBlockHeader(again.get(), map.get(), count);
                std::unique_ptr<unsigned char[]> back(new unsigned char[count ? count : 1]);
                if (decompressBlockHeaderSafe(again.get(), 2 * count, back.get(), count) != m
                    || std::memcmp(back.get(), map.get(), count) != 0)
                    std::abort();
            }
            r = decompressBlockHeader(input.get(), map.get(), count);
            if (r != -1 && r != static_cast<int>(4 + n))
                std::abort();
        }
    }

    BlockHeaderCompressor bhc;
    int r = bhc.decompressSafe(input.get(), static_cast<int>(size), map.get(), count);
    if (r != -1 && r != count)
        std::abort();
    r = bhc.decompress(input.get(), static_cast<int>(size), map.get(), count);
    if (r < -1 || r > count)
        std::abort();

    RLECompressor rle;
    std::unique_ptr<unsigned char[]> out(new unsigned char[count ? count : 1]);
    r = rle.decompress(input.get(), static_cast<int>(size), out.get(), count);
    if (r < -1 || r > count)
        std::abort();
    if (r >= 0) { // what decoded codes and decodes back to itself
        std::unique_ptr<unsigned char[]> packed(new unsigned char[(r * 3 + 1) / 2 + 1]);
        int p = rle.compress(out.get(), r, packed.get(), (r * 3 + 1) / 2 + 1);
        std::unique_ptr<unsigned char[]> again(new unsigned char[r ? r : 1]);
        if (rle.decompress(packed.get(), p, again.get(), r) != r || std::memcmp(again.get(), out.get(), r) != 0)
            std::abort();
    }
    return 0;
}
