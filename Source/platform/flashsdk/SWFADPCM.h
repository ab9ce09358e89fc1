// The SWF file format's ADPCM: the 2-bit code size, then packets of 4096
// sample frames, each starting with every channel's 16-bit sample and 6-bit
// step index, then the codes of the rest, channels interleaved. Pure function,
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::flashsdk {

constexpr size_t kADPCMPacketFrames = 4096;

// Encodes `frames` frames of interleaved 16-bit samples (`channels` 1 or 2)
// with `codeBits` bits per code (2 to 5; other values are held to that range).
// The output ends on a byte; its last bits are zero.
std::vector<uint8_t> encodeSWFADPCM(const int16_t* samples, size_t frames, int channels, int codeBits);

} // namespace platform::flashsdk
