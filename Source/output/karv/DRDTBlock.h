// The "DRDT" block that frames each coded rectangle of a KARV frame:
//   offset 0: "DRDT", 4: 0, 5: payload length L (uint32 little-endian), 9: L payload bytes.
// A frame's data is its blocks back to back, one per rectangle; the count
// travels beside it. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZELCapture {
namespace DRDTBlock {

constexpr size_t kHeaderSize = 9;

// Writes a block of `length` payload bytes at `at` (which must hold
// kHeaderSize + length bytes); answers the position after it.
unsigned char* write(unsigned char* at, const void* payload, uint32_t length);

struct Payload {
    const unsigned char* data;
    uint32_t length;
};

// Splits `length` bytes into their blocks; false when a block's tag or
// length does not fit the data (nothing is read outside it).
bool split(const unsigned char* data, size_t length, std::vector<Payload>* blocks);

} // namespace DRDTBlock
} // namespace ZELCapture
