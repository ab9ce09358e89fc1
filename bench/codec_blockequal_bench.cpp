// Block equality on two equal 1080p BGRA frames (the no-change case that runs
// on every block of every frame), beside memcmp over the same bytes.
#include "codec/BlockEquality.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBpp = 4, kRowBytes = kWidth * kBpp;

struct Frames {
    std::vector<unsigned char> a, b;
    Frames() : a(static_cast<size_t>(kRowBytes) * kHeight), b(a.size())
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    }
};

Frames& frames()
{
    static Frames f;
    return f;
}

void blockEqual(benchmark::State& state, int (*compare)(const unsigned char*, int, const unsigned char*, int, int, int),
                int bpp)
{
    Frames& f = frames();
    const int rowBytes = kWidth * bpp;
    for (auto _ : state) {
        int equal = 0;
        for (int y = 0; y < kHeight; y += 8)
            for (int x = 0; x < kWidth; x += 16)
                equal += compare(f.a.data() + y * rowBytes + x * bpp, rowBytes, f.b.data() + y * rowBytes + x * bpp,
                                 rowBytes, 16, 8);
        benchmark::DoNotOptimize(equal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rowBytes * kHeight);
}

void BM_BlockEqual32(benchmark::State& s) { blockEqual(s, zel_block_equal_16x8_32bpp_partial, 4); }
void BM_BlockEqual24(benchmark::State& s) { blockEqual(s, zel_block_equal_16x8_24bpp_partial, 3); }
void BM_BlockEqual16(benchmark::State& s) { blockEqual(s, zel_block_equal_16x8_16bpp_partial, 2); }

void BM_MemcmpSameBytes(benchmark::State& state)
{
    Frames& f = frames();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(f.a.data(), f.b.data(), f.a.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.a.size()));
}

} // namespace

BENCHMARK(BM_BlockEqual32);
BENCHMARK(BM_BlockEqual24);
BENCHMARK(BM_BlockEqual16);
BENCHMARK(BM_MemcmpSameBytes);
