// Colour converters per format and variant over one 1920 x 1080 frame:
// ns_per_block, bytes_per_second of input, and x_swscale, the speed relative
// to libswscale converting the same BGRA frame to yuv444p (above 1: faster).
#include "codec/ColourConvert.h"
#include "codec/ColourConvertSIMD.h"
#include "codec/PixelFormat.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kBlocks = (kWidth / 16) * (kHeight / 8);

const std::vector<unsigned char>& frameBytes()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(std::size_t(kWidth) * kHeight * 4);
        std::mt19937 rng(1);
        for (auto& x : b)
            x = static_cast<unsigned char>(rng());
        return b;
    }();
    return bytes;
}

struct Swscale {
    SwsContext* context;
    std::vector<unsigned char> planes;
    void convert() const
    {
        const uint8_t* src[1] = {frameBytes().data()};
        const int srcStride[1] = {kWidth * 4};
        uint8_t* dst[3] = {const_cast<uint8_t*>(planes.data()), const_cast<uint8_t*>(planes.data()) + kWidth * kHeight,
                           const_cast<uint8_t*>(planes.data()) + 2 * kWidth * kHeight};
        const int dstStride[3] = {kWidth, kWidth, kWidth};
        sws_scale(context, src, srcStride, 0, kHeight, dst, dstStride);
    }
};

const Swscale& swscale()
{
    static const Swscale s = [] {
        SwsContext* c = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV444P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!c)
            throw std::runtime_error("sws_getContext failed");
        return Swscale{c, std::vector<unsigned char>(std::size_t(kWidth) * kHeight * 3)};
    }();
    return s;
}

// Seconds swscale takes for the frame: the best of several runs.
double swscaleSecondsPerFrame()
{
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 30; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            swscale().convert();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

// `seconds`: the time this benchmark's loop took, measured around it.
void report(benchmark::State& state, std::size_t inputBytesPerFrame, double seconds)
{
    const double perFrame = seconds / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputBytesPerFrame));
    state.counters["ns_per_block"] = perFrame * 1e9 / kBlocks;
    state.counters["x_swscale"] = swscaleSecondsPerFrame() / perFrame;
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

bool runnable(bool needsSSSE3, benchmark::State& state)
{
    if (needsSSSE3 && !__builtin_cpu_supports("ssse3")) {
        state.SkipWithError("no SSSE3 on this processor");
        return false;
    }
    return true;
}

void encodeFrame(benchmark::State& state, YUVEncodeFunction fn, int bpp, bool needsSSSE3)
{
    if (!runnable(needsSSSE3, state))
        return;
    const unsigned char* frame = frameBytes().data();
    const int stride = kWidth * bpp;
    YUVBlock16x8 block;
    swscaleSecondsPerFrame(); // measured before our clock starts
    const auto t0 = Clock::now();
    for (auto _ : state) {
        for (int by = 0; by < kHeight; by += 8)
            for (int bx = 0; bx < kWidth; bx += 16) {
                fn(frame + std::ptrdiff_t(by) * stride + bx * bpp, stride, block);
                benchmark::DoNotOptimize(block);
            }
    }
    report(state, std::size_t(stride) * kHeight, since(t0));
}

void decodeFrame(benchmark::State& state, YUVDecodeFunction fn, int bpp, bool needsSSSE3)
{
    if (!runnable(needsSSSE3, state))
        return;
    std::vector<unsigned char> out(std::size_t(kWidth) * kHeight * std::size_t(bpp));
    const int stride = kWidth * bpp;
    YUVBlock16x8 block;
    std::memcpy(&block, frameBytes().data(), sizeof block);
    swscaleSecondsPerFrame(); // measured before our clock starts
    const auto t0 = Clock::now();
    for (auto _ : state) {
        for (int by = 0; by < kHeight; by += 8)
            for (int bx = 0; bx < kWidth; bx += 16)
                fn(out.data() + std::ptrdiff_t(by) * stride + bx * bpp, stride, block);
        benchmark::ClobberMemory();
    }
    report(state, std::size_t(kBlocks) * sizeof(YUVBlock16x8), since(t0));
}

void BM_swscale_bgra_to_yuv444p(benchmark::State& state)
{
    swscaleSecondsPerFrame(); // measured before our clock starts
    const auto t0 = Clock::now();
    for (auto _ : state) {
        swscale().convert();
        benchmark::ClobberMemory();
    }
    report(state, std::size_t(kWidth) * kHeight * 4, since(t0));
}
BENCHMARK(BM_swscale_bgra_to_yuv444p);

struct EncoderCase {
    const char* name;
    YUVEncodeFunction fn;
    int bpp;
    bool ssse3;
};
const EncoderCase kEncoders[] = {
    {"RGBAtoYUV16x8", RGBAtoYUV16x8, 4, false},           {"RGBAtoYUV16x8_SSE2", RGBAtoYUV16x8_SSE2, 4, false},
    {"BGRAtoYUV16x8", BGRAtoYUV16x8, 4, false},           {"BGRAtoYUV16x8_SSE2", BGRAtoYUV16x8_SSE2, 4, false},
    {"RGBtoYUV16x8", RGBtoYUV16x8, 3, false},             {"RGBtoYUV16x8_SSE2", RGBtoYUV16x8_SSE2, 3, false},
    {"RGBtoYUV16x8_SSSE3", RGBtoYUV16x8_SSSE3, 3, true},  {"BGRtoYUV16x8", BGRtoYUV16x8, 3, false},
    {"BGRtoYUV16x8_SSE2", BGRtoYUV16x8_SSE2, 3, false},   {"BGRtoYUV16x8_SSSE3", BGRtoYUV16x8_SSSE3, 3, true},
    {"RGB565toYUV16x8", RGB565toYUV16x8, 2, false},       {"RGB565toYUV16x8_SSE2", RGB565toYUV16x8_SSE2, 2, false},
    {"BGR555toYUV16x8", BGR555toYUV16x8, 2, false},       {"BGR555toYUV16x8_SSE2", BGR555toYUV16x8_SSE2, 2, false},
};

struct DecoderCase {
    const char* name;
    YUVDecodeFunction fn;
    int bpp;
    bool ssse3;
};
const DecoderCase kDecoders[] = {
    {"YUVtoRGBA16x8", YUVtoRGBA16x8, 4, false},          {"YUVtoRGBA16x8_SSE2", YUVtoRGBA16x8_SSE2, 4, false},
    {"YUVtoARGB16x8", YUVtoARGB16x8, 4, false},          {"YUVtoARGB16x8_SSE2", YUVtoARGB16x8_SSE2, 4, false},
    {"YUVtoBGRA16x8", YUVtoBGRA16x8, 4, false},          {"YUVtoBGRA16x8_SSE2", YUVtoBGRA16x8_SSE2, 4, false},
    {"YUVtoRGB16x8", YUVtoRGB16x8, 3, false},            {"YUVtoRGB16x8_SSE2", YUVtoRGB16x8_SSE2, 3, false},
    {"YUVtoRGB16x8_SSSE3", YUVtoRGB16x8_SSSE3, 3, true}, {"YUVtoBGR16x8", YUVtoBGR16x8, 3, false},
    {"YUVtoBGR16x8_SSE2", YUVtoBGR16x8_SSE2, 3, false},  {"YUVtoBGR16x8_SSSE3", YUVtoBGR16x8_SSSE3, 3, true},
};

const int registered = [] {
    for (const EncoderCase& c : kEncoders)
        benchmark::RegisterBenchmark((std::string("BM_encode/") + c.name).c_str(), encodeFrame, c.fn, c.bpp, c.ssse3);
    for (const DecoderCase& c : kDecoders)
        benchmark::RegisterBenchmark((std::string("BM_decode/") + c.name).c_str(), decodeFrame, c.fn, c.bpp, c.ssse3);
    return 0;
}();

} // namespace
