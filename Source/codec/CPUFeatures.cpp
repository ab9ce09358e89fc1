// <cpuid.h> is not included here: it defines a __cpuid macro that would
// replace the exported function of that name.
#include "codec/CPUFeatures.h"

#include <atomic>

namespace {

void runCpuid(unsigned leaf, unsigned out[4])
{
    unsigned a, b, c, d;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(0u));
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

int leaf1Bit(int word, int bit)
{
    unsigned r[4];
    runCpuid(1, r);
    return static_cast<int>((r[word & 3] >> (bit & 31)) & 1u);
}

// -1: no level forced.
std::atomic<int> s_forcedVariant{-1};

} // namespace

extern "C" {

void __cpuid(int info[4], int leaf)
{
    unsigned r[4];
    runCpuid(static_cast<unsigned>(leaf), r);
    for (int i = 0; i < 4; ++i)
        info[i] = static_cast<int>(r[i]);
}

int test_cpuid_flag(int word, int bit) { return leaf1Bit(word, bit); }
int has_mmx() { return leaf1Bit(3, 23); }
int has_sse2() { return leaf1Bit(3, 26); }
int has_ssse3() { return leaf1Bit(2, 9); }
int has_sse41() { return leaf1Bit(2, 19); }
int has_sse42() { return leaf1Bit(2, 20); }

} // extern "C"

namespace ZELCapture::codec {

Variant chooseVariant()
{
    Variant own = has_ssse3() ? Variant::SSSE3 : has_sse2() ? Variant::SSE2 : Variant::Plain;
    int forced = s_forcedVariant.load(std::memory_order_relaxed);
    if (forced >= 0 && forced < static_cast<int>(own))
        return static_cast<Variant>(forced);
    return own;
}

void forceVariant(Variant level) { s_forcedVariant.store(static_cast<int>(level)); }
void clearForcedVariant() { s_forcedVariant.store(-1); }

} // namespace ZELCapture::codec
