// Static prefix-code tables of the plane coder. Built by the compiler from the
// code lists (constant initialisation), so they are complete before any code
// of the library runs; read-only afterwards and shared by every worker.
#pragma once

#include <cstdint>

// A code table over the symbols 0 .. 2^N - 1 plus the escape 2^N; decoding
// looks at the next L bits at once. Codes go least significant bit first.
template <int N, int L>
struct HuffmanCodec {
    static constexpr int kSymbols = (1 << N) + 1;
    static constexpr int kEscape = 1 << N;

    uint32_t code[kSymbols];
    uint32_t length[kSymbols];     // 0: no code
    int32_t lookup[1 << L];        // next L bits -> symbol, -1 when none

    // Fills all three arrays from a list of (symbol, code, length) triples,
    // which ends before the first triple after the first with length 0.
    constexpr void generateLookupTable(const int (*list)[3])
    {
        const bool escaped = list[0][0] == kEscape;
        const uint32_t e = escaped ? static_cast<uint32_t>(list[0][1]) : 0;
        const uint32_t k = escaped ? static_cast<uint32_t>(list[0][2]) : 0;
        for (int s = 0; s < kSymbols; ++s) {
            code[s] = escaped ? e + (static_cast<uint32_t>(s) << k) : 0;
            length[s] = escaped ? k + N : 0;
        }
        for (int i = 0; i == 0 || list[i][2] != 0; ++i) {
            code[list[i][0]] = static_cast<uint32_t>(list[i][1]);
            length[list[i][0]] = static_cast<uint32_t>(list[i][2]);
        }
        for (auto& entry : lookup)
            entry = -1;
        for (int s = 0; s < kSymbols; ++s) {
            const uint32_t l = length[s];
            if (l < 1 || l > static_cast<uint32_t>(L))
                continue;
            for (uint32_t fill = 0; fill < (1u << (L - l)); ++fill)
                lookup[code[s] + (fill << l)] = s;
        }
    }
};

using DeltaDCCodec = HuffmanCodec<8, 10>;
using CoefCountCodec = HuffmanCodec<4, 9>;
using ACPairCodec = HuffmanCodec<12, 12>;

// DC differences modulo 256, one table for every Q.
extern const DeltaDCCodec g_deltaDCQ2;
// Indexed by Q; entries 2..14 are built, the others stay all zero.
extern const CoefCountCodec g_numCoefs_intra[16];
extern const ACPairCodec g_ACPair_intra[16];

extern const int g_numCoefs_Q2[18][3], g_numCoefs_Q3[18][3], g_numCoefs_Q4[18][3],
    g_numCoefs_Q5[18][3], g_numCoefs_Q6[18][3], g_numCoefs_Q7[18][3], g_numCoefs_Q8[18][3],
    g_numCoefs_Q9[18][3], g_numCoefs_Q10[18][3], g_numCoefs_Q11[18][3], g_numCoefs_Q12[18][3],
    g_numCoefs_Q13[18][3], g_numCoefs_Q14[18][3];

// Builds nothing at run time: the tables above are constant-initialised. Kept
// as the library's named load-time step for code that refers to it.
struct HuffInitializer {
    constexpr HuffInitializer() = default;
};
extern const HuffInitializer g_huffInitializer;
