#include "output/karv/DRDTBlock.h"

#include <cstring>

namespace ZELCapture {
namespace DRDTBlock {

namespace {
constexpr unsigned char kTag[5] = {'D', 'R', 'D', 'T', 0};
}

unsigned char* write(unsigned char* at, const void* payload, uint32_t length)
{
    std::memcpy(at, kTag, sizeof kTag);
    at[5] = static_cast<unsigned char>(length);
    at[6] = static_cast<unsigned char>(length >> 8);
    at[7] = static_cast<unsigned char>(length >> 16);
    at[8] = static_cast<unsigned char>(length >> 24);
    if (length > 0)
        std::memcpy(at + kHeaderSize, payload, length);
    return at + kHeaderSize + length;
}

bool split(const unsigned char* data, size_t length, std::vector<Payload>* blocks)
{
    blocks->clear();
    size_t at = 0;
    while (at < length) {
        if (length - at < kHeaderSize || std::memcmp(data + at, kTag, sizeof kTag) != 0)
            return false;
        const uint32_t size = uint32_t(data[at + 5]) | (uint32_t(data[at + 6]) << 8) |
                              (uint32_t(data[at + 7]) << 16) | (uint32_t(data[at + 8]) << 24);
        at += kHeaderSize;
        if (length - at < size)
            return false;
        blocks->push_back(Payload{data + at, size});
        at += size;
    }
    return true;
}

} // namespace DRDTBlock
} // namespace ZELCapture
