// Image operations on full-HD frames and the capture-slot handshake.
// swapBytes and blitOnto of a 1080p frame should stay within 2x of a plain
// memcpy of the same bytes (BM_Memcpy1080p).
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/images/CaptureBuffer.h"
#include "core/images/CaptureBufferArray.h"
#include "core/images/ZELImage.h"

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

void fill(ZELImage& image)
{
    for (size_t i = 0; i < image.byteCount(); ++i)
        image.m_data[i] = static_cast<unsigned char>(i * 31 + 7);
}

void BM_Memcpy1080p(benchmark::State& state)
{
    std::vector<unsigned char> from(kFrameBytes, 1), to(kFrameBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_Memcpy1080p);

void BM_BlitOnto1080p(benchmark::State& state)
{
    ZELImage from(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr), to(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
    fill(from);
    for (auto _ : state) {
        from.blitOnto(&to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_BlitOnto1080p);

void BM_SwapBytes1080p(benchmark::State& state)
{
    ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
    fill(image);
    for (auto _ : state) {
        image.swapBytes();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_SwapBytes1080p);

void BM_FlipInPlace1080p(benchmark::State& state)
{
    ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
    fill(image);
    for (auto _ : state) {
        image.flipInPlace();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_FlipInPlace1080p);

void BM_AlphaBlitCursorOnto1080p(benchmark::State& state)
{
    ZELImage frame(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
    ZELImage cursor(32, 32, kZELPixelFormatBGRA, 4, nullptr);
    fill(frame);
    fill(cursor);
    tagZELRect rect = ZELRectCreate(900, 500, 32, 32);
    for (auto _ : state) {
        frame.alphaBlit(&cursor, &rect);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AlphaBlitCursorOnto1080p);

// One frame handed from a capturing thread to a writing thread and back.
void BM_HandshakeRoundTrip(benchmark::State& state)
{
    tagZELImageFormat format = {16, 16, kZELPixelFormatBGRA, 4};
    ZELCapture::CaptureBufferArray ring(&format, int(state.range(0)), ZELCapture::CaptureBuffer::kWithFrame);
    int64_t const frames = 20000;
    for (auto _ : state) {
        ring.reset();
        std::thread writer([&] {
            for (int64_t i = 0; i < frames; ++i) {
                ZELCapture::CaptureBuffer* slot = ring.nextWriteBuffer();
                slot->lockForWriting();
                benchmark::DoNotOptimize(slot->m_periods);
                slot->unlockFromWriting();
            }
        });
        for (int64_t i = 0; i < frames; ++i) {
            ZELCapture::CaptureBuffer* slot = ring.currentCapture();
            slot->lockForCapture();
            slot->m_periods = int32_t(i);
            ring.stepCaptureBuffer();
            slot->unlockFromCapture();
        }
        writer.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}
BENCHMARK(BM_HandshakeRoundTrip)->Arg(2)->Arg(4)->UseRealTime();

} // namespace
