// Forward transform of one strip (four 4x4 sub-blocks) per variant.
#include "codec/CPUFeatures.h"
#include "codec/Transform4x4.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct alignas(16) Strip {
    unsigned char s[64];
};

Strip noiseStrip()
{
    std::mt19937 rng(1);
    Strip strip;
    for (auto& v : strip.s)
        v = static_cast<unsigned char>(16 + rng() % 225);
    return strip;
}

void BM_ForwardStrip_C(benchmark::State& state)
{
    auto settings = ZELCapture::codec::makeSettings(3);
    Strip strip = noiseStrip();
    int levels[4][4][4];
    for (auto _ : state) {
        for (int b = 0; b < 4; ++b)
            dct_8s_32s_C(reinterpret_cast<unsigned char(*)[16]>(strip.s + 4 * b), levels[b], settings.get());
        benchmark::DoNotOptimize(levels);
    }
    state.SetItemsProcessed(state.iterations());
}

void vectorForward(benchmark::State& state, void (*transform)(V16*, __m128i*, ZelDCT4x4Settings*))
{
    auto settings = ZELCapture::codec::makeSettings(3);
    Strip strip = noiseStrip();
    V16 samples[8];
    alignas(16) __m128i out[8];
    for (auto _ : state) {
        ZELCapture::codec::widenStrip(reinterpret_cast<const __m128i*>(strip.s), samples);
        transform(samples, out, settings.get());
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ForwardStrip_SSE2(benchmark::State& state) { vectorForward(state, dct_4x_16s_16s_SSE2); }
void BM_ForwardStrip_SSSE3(benchmark::State& state)
{
    if (!has_ssse3()) {
        state.SkipWithError("no SSSE3");
        return;
    }
    vectorForward(state, dct_4x_16s_16s_SSSE3);
}

} // namespace

BENCHMARK(BM_ForwardStrip_C);
BENCHMARK(BM_ForwardStrip_SSE2);
BENCHMARK(BM_ForwardStrip_SSSE3);
