// The threaded screen input on the real screen: the frame rate it sustains and
// the process CPU time each frame costs, for a full-HD area at 30 and 60 fps.
// Needs an X display (run under tools/with-test-env).
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ZELCapture/CaptureHandler.h"
#include "core/inputs/CSC2Thread.h"
#include "core/position/CapturePosition.h"
#include "core/cursor/CustomCursorCapture.h"
#include "core/screen/FullFrameCapture.h"
#include "core/screen/openglscreencapture.h"

using namespace ZELCapture;

namespace {

class CountingHandler : public VideoCaptureHandler {
public:
    void startCapture() override {}
    void stoppingCapture() override {}
    void stopCapture() override {}
    double pausingCapture(double) override { return 0; }
    void pauseCapture(double) override {}
    void unpauseCapture() override {}
    int getNumScreenFramesWritten() override { return frames.load(); }
    double maxSecondsRecorded() const override { return 0; }
    double minSecondsRecorded() const override { return 0; }
    double pauseBufferLength() override { return 0; }
    void addInput(VideoEventIssuer*) override {}
    void videoEvent(VideoEventIssuer*, CaptureBuffer*) override { ++frames; }
    void videoEvent(VideoEventIssuer*, CVBufferRef, int64_t, int64_t, int32_t, uint32_t,
                    ICMCompressionFrameOptionsRef) override
    {
    }
    std::atomic<int> frames{0};
};

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One iteration records three seconds.
void BM_CSC2ThreadFullHD(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under tools/with-test-env");
        return;
    }
    float rate = float(state.range(0));
    tagZELImageFormat format{1920, 1080, screenCapturePixelFormat(), 4};
    auto* origin = new CapturePosition(0, 0);
    origin->retain();
    auto* screen = new FullFrameCapture(&format, origin);
    screen->retain();
    unsigned char arrow[16 * 16 * 4] = {};
    tagZELImageFormat cursorFormat{16, 16, kZELPixelFormatARGB, 4};
    auto* cursor = new CustomCursorCapture(arrow, &cursorFormat, 0, 0);
    cursor->retain();
    auto* handler = new CountingHandler();
    handler->retain();

    double frames = 0, seconds = 0, cpu = 0;
    for (auto _ : state) {
        auto* input = new CSC2Thread(screen, cursor, rate, false, 0, 4);
        input->retain();
        input->setCaptureHandler(handler);
        int before = handler->frames.load();
        double cpuBefore = processSeconds();
        auto begin = std::chrono::steady_clock::now();
        input->prepareCapture();
        input->startCapture();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        input->stopCapture();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        cpu += processSeconds() - cpuBefore;
        frames += handler->frames.load() - before;
        input->release();
    }
    state.counters["fps"] = frames / seconds;
    state.counters["cpu_ms_per_frame"] = frames > 0 ? cpu / frames * 1e3 : 0;
    handler->release();
    cursor->release();
    screen->release();
    origin->release();
}

BENCHMARK(BM_CSC2ThreadFullHD)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
