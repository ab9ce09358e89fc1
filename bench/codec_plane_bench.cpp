// Plane coder and decoder per variant on screen-like planes and on noise.
#include "codec/CPUFeatures.h"
#include "codec/PlaneCoder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct alignas(16) Plane {
    unsigned char s[128];
};

constexpr int kPlanes = 3 * 120; // one 1920-pixel block row

std::vector<Plane> planes(bool noise)
{
    std::mt19937 rng(5);
    std::vector<Plane> out(kPlanes);
    for (auto& p : out) {
        int background = 16 + rng() % 225, ink = 16 + rng() % 225;
        for (auto& v : p.s)
            v = static_cast<unsigned char>(noise ? 16 + rng() % 225 : (rng() % 10 < 2 ? ink : background));
    }
    return out;
}

struct Variant {
    ZELCapture::codec::PlaneEncoder encode;
    ZELCapture::codec::PlaneDecoder decode;
};

const Variant kVariants[] = {{h261_compress_16x8_block_C, h261_decompress_16x8_block_C},
                             {h261_compress_16x8_block_SSE2, h261_decompress_16x8_block_SSE2},
                             {h261_compress_16x8_block_SSSE3, h261_decompress_16x8_block_SSSE3}};

void encode(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    if (level == 2 && !has_ssse3())
        return state.SkipWithError("no SSSE3");
    auto settings = ZELCapture::codec::makeSettings(3);
    auto in = planes(state.range(1) != 0);
    std::vector<unsigned char> row(ZELCapture::codec::rowBufferBytes(kPlanes / 3));
    for (auto _ : state) {
        BitStream w;
        w.startWriting(row.data());
        for (auto& p : in)
            kVariants[level].encode(reinterpret_cast<__m128i*>(p.s), settings.get(), w);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlanes * 128);
}

void decode(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    if (level == 2 && !has_ssse3())
        return state.SkipWithError("no SSSE3");
    auto settings = ZELCapture::codec::makeSettings(3);
    auto in = planes(state.range(1) != 0);
    std::vector<unsigned char> row(ZELCapture::codec::rowBufferBytes(kPlanes / 3));
    BitStream w;
    w.startWriting(row.data());
    for (auto& p : in)
        h261_compress_16x8_block_C(reinterpret_cast<__m128i*>(p.s), settings.get(), w);
    const size_t bytes = w.byteLength();
    Plane out;
    for (auto _ : state) {
        BitStream r;
        r.startReading(row.data(), bytes);
        for (int i = 0; i < kPlanes; ++i)
            kVariants[level].decode(r, settings.get(), reinterpret_cast<__m128i*>(out.s));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPlanes * 128);
}

} // namespace

// Arguments: variant (0 plain, 1 SSE2, 2 SSSE3), content (0 screen, 1 noise).
BENCHMARK(encode)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(decode)->ArgsProduct({{0, 1, 2}, {0, 1}});
