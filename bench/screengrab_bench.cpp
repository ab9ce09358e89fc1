// Full-screen grabs through the capture against a plain XShmGetImage loop on
// the same display. Needs $DISPLAY (run under tools/with-test-env).
#include <benchmark/benchmark.h>

#include "core/position/CapturePosition.h"
#include "core/images/FrameBuffer.h"
#include "core/screen/FullFrameCapture.h"
#include "core/foundation/OSVersion.h"
#include "core/screen/openglscreencapture.h"
#include "platform/coregraphics/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Seconds per frame of the plain loop: the floor any grab of this size pays.
double plainSharedMemorySecondsPerFrame()
{
    static double seconds = [] {
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return 0.0;
        int screen = DefaultScreen(dpy);
        XShmSegmentInfo info{};
        XImage* image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)),
                                        ZPixmap, nullptr, &info, kWidth, kHeight);
        info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
        info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
        XShmAttach(dpy, &info);
        XSync(dpy, False);
        shmctl(info.shmid, IPC_RMID, nullptr);
        constexpr int kFrames = 200;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            XShmGetImage(dpy, RootWindow(dpy, screen), image, 0, 0, AllPlanes);
        double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        XShmDetach(dpy, &info);
        shmdt(info.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        XCloseDisplay(dpy);
        return total / kFrames;
    }();
    return seconds;
}

void BM_PlainXShmGetImage1080p(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    double perFrame = plainSharedMemorySecondsPerFrame();
    for (auto _ : state)
        state.SetIterationTime(perFrame);
    state.counters["fps"] = 1.0 / perFrame;
}
BENCHMARK(BM_PlainXShmGetImage1080p)->UseManualTime()->Iterations(1);

void BM_FullFrameCapture1080p(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    bool opengl = state.range(0) == 2;
    uint32_t pixelFormat = state.range(0) == 1 ? k32RGBAPixelFormat : k32BGRAPixelFormat;
    // The method follows the system version: a missing version file gives CoreGraphics.
    char folder[] = "/tmp/zelbench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    std::string root = folder;
    if (opengl) {
        std::string dir = root + "/System/Library/CoreServices";
        std::system(("mkdir -p " + dir).c_str());
        FILE* f = std::fopen((dir + "/SystemVersion.plist").c_str(), "w");
        std::fputs("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductVersion</key>"
                   "<string>10.6.8</string></dict></plist>", f);
        std::fclose(f);
    }
    ZELCapture::setSystemRootFolder(root);
    ZELCapture::resetScreenCaptureMethodForTesting();
    tagZELImageFormat format{kWidth, kHeight, pixelFormat, 4};
    auto* origin = new ZELCapture::CapturePosition(0, 0);
    origin->retain();
    auto* capture = new ZELCapture::FullFrameCapture(&format, origin);
    capture->retain();
    auto* frame = new ZELCapture::FrameBuffer(&format);
    frame->retain();
    double plain = plainSharedMemorySecondsPerFrame();
    for (auto _ : state)
        capture->captureFrame(frame);
    frame->release();
    capture->release();
    origin->release();
    ZELCapture::setSystemRootFolder("");
    ZELCapture::resetScreenCaptureMethodForTesting();
    std::system(("rm -rf " + root).c_str());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["plain_fps"] = 1.0 / plain;
    state.SetLabel(opengl ? "OpenGL BGRA" : pixelFormat == k32RGBAPixelFormat ? "CoreGraphics RGBA" : "CoreGraphics BGRA");
}
// 0: CoreGraphics 'BGRA', 1: CoreGraphics 'RGBA', 2: OpenGL 'BGRA'.
BENCHMARK(BM_FullFrameCapture1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The platform grab alone (one conversion pass into caller memory), for
// telling the grab's share of a capture from the drawing's.
void BM_GrabScreenPixels1080p(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    std::vector<uint8_t> memory(size_t(kWidth) * kHeight * 4);
    auto order = state.range(0) ? platform::coregraphics::PixelOrder::RGBA : platform::coregraphics::PixelOrder::BGRA;
    for (auto _ : state)
        platform::coregraphics::grabScreenPixels({0, 0, kWidth, kHeight}, memory.data(), kWidth * 4, order);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["plain_fps"] = 1.0 / plainSharedMemorySecondsPerFrame();
}
BENCHMARK(BM_GrabScreenPixels1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
