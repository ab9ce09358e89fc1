// Processor feature tests and the one rule that picks a routine variant.
// Every test issues cpuid afresh; nothing is cached. Safe on any thread.
#pragma once

extern "C" {
int has_mmx();
int has_sse2();
int has_ssse3();
int has_sse41();
int has_sse42();
// Stores EAX, EBX, ECX, EDX of cpuid(leaf) in info[0..3].
void __cpuid(int info[4], int leaf);
// Bit `bit` (0..31) of word `word` (0 EAX .. 3 EDX) of cpuid leaf 1, as 0 or 1.
int test_cpuid_flag(int word, int bit);
}

namespace ZELCapture::codec {

enum class Variant { Plain = 0, SSE2 = 1, SSSE3 = 2 };

// SSSE3 when has_ssse3(), else SSE2 when has_sse2(), else plain; never above a
// level forced by forceVariant().
Variant chooseVariant();

// Test seam: caps every later chooseVariant() at `level` (process-wide, for
// whole sessions); clearForcedVariant() restores the processor's own answer.
// Call only while no codec work runs.
void forceVariant(Variant level);
void clearForcedVariant();

} // namespace ZELCapture::codec
