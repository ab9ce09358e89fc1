#include "platform/flashsdk/SWFADPCM.h"

#include <algorithm>
#include <cstdlib>

#include "platform/flashsdk/FSWFStream.h"

namespace platform::flashsdk {

namespace {

const int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

// Step-index changes by the code's magnitude bits, for 2- to 5-bit codes.
const int8_t kIndexTable2[2] = {-1, 2};
const int8_t kIndexTable3[4] = {-1, -1, 2, 4};
const int8_t kIndexTable4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndexTable5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int8_t* const kIndexTables[4] = {kIndexTable2, kIndexTable3, kIndexTable4, kIndexTable5};

struct Channel {
    int predicted;
    int index;
};

// One code for `sample`, and the decoder's state after it, exactly as a
// decoder rebuilds it.
unsigned encodeOne(Channel& channel, int sample, int codeBits)
{
    const unsigned signBit = 1u << (codeBits - 1);
    int step = kStepTable[channel.index];
    int diff = sample - channel.predicted;
    unsigned code = 0;
    if (diff < 0) {
        code = signBit;
        diff = -diff;
    }
    int reconstructed = 0;
    for (unsigned bit = signBit >> 1; bit; bit >>= 1) {
        if (diff >= step) {
            code |= bit;
            diff -= step;
            reconstructed += step;
        }
        step >>= 1;
    }
    reconstructed += step;
    channel.predicted += (code & signBit) ? -reconstructed : reconstructed;
    channel.predicted = std::clamp(channel.predicted, -32768, 32767);
    channel.index = std::clamp(channel.index + kIndexTables[codeBits - 2][code & (signBit - 1)], 0, 88);
    return code;
}

// The step index a packet starts with: the one that follows the packet's
// opening samples most closely, so a packet does not first have to climb to
// the signal's level.
int bestStartIndex(const int16_t* samples, size_t frames, int channels, int channel, int codeBits)
{
    const size_t probe = std::min<size_t>(frames, 64);
    int best = 0;
    int64_t bestError = -1;
    for (int index = 0; index < 89; ++index) {
        Channel state{samples[channel], index};
        int64_t error = 0;
        for (size_t i = 1; i < probe; ++i) {
            int sample = samples[i * channels + channel];
            encodeOne(state, sample, codeBits);
            int64_t e = sample - state.predicted;
            error += e * e;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = index;
        }
    }
    return best;
}

} // namespace

std::vector<uint8_t> encodeSWFADPCM(const int16_t* samples, size_t frames, int channels, int codeBits)
{
    codeBits = std::clamp(codeBits, 2, 5);
    channels = std::clamp(channels, 1, 2);
    FSWFStream out;
    out.WriteBits(uint32_t(codeBits - 2), 2);
    for (size_t start = 0; samples && start < frames; start += kADPCMPacketFrames) {
        const int16_t* packet = samples + start * channels;
        size_t count = std::min(kADPCMPacketFrames, frames - start);
        Channel state[2];
        for (int c = 0; c < channels; ++c) {
            state[c] = {packet[c], bestStartIndex(packet, count, channels, c, codeBits)};
            out.WriteSignedBits(packet[c], 16);
            out.WriteBits(uint32_t(state[c].index), 6);
        }
        for (size_t i = 1; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                out.WriteBits(encodeOne(state[c], packet[i * channels + c], codeBits), unsigned(codeBits));
    }
    out.FlushBits();
    return out.Bytes();
}

} // namespace platform::flashsdk
