// Full-screen grabs through the capture against a plain XShmGetImage loop on
// the same display, interleaved grab by grab in the same run. Needs $DISPLAY
// (run under tools/with-test-env). The capture's frames are memory the server
// writes into ('BGRA': no pass of ours at all; 'RGBA', for which the server
// here has no picture format: one in-place pass, in bands on a few cores).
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

using Clock = std::chrono::steady_clock;

// The floor any grab of this size pays: XShmGetImage of the whole screen into
// one shared image, on a connection of its own.
class PlainSharedMemoryLoop {
public:
    PlainSharedMemoryLoop()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        int screen = DefaultScreen(m_display);
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                                  ZPixmap, nullptr, &m_info, kWidth, kHeight);
        m_info.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
        m_info.shmaddr = m_image->data = static_cast<char*>(shmat(m_info.shmid, nullptr, 0));
        XShmAttach(m_display, &m_info);
        XSync(m_display, False);
        shmctl(m_info.shmid, IPC_RMID, nullptr);
    }
    ~PlainSharedMemoryLoop()
    {
        if (!m_display)
            return;
        XShmDetach(m_display, &m_info);
        shmdt(m_info.shmaddr);
        m_image->data = nullptr;
        XDestroyImage(m_image);
        XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    void grab() { XShmGetImage(m_display, RootWindow(m_display, DefaultScreen(m_display)), m_image, 0, 0, AllPlanes); }

private:
    Display* m_display = nullptr;
    XShmSegmentInfo m_info{};
    XImage* m_image = nullptr;
};

// Runs `grab` once per iteration with a plain grab just before it, so both
// see the same load; reports both rates and their ratio (the goal: 0.8 or more).
template <class Grab>
void interleavedWithPlainLoop(benchmark::State& state, Grab grab)
{
    PlainSharedMemoryLoop plain;
    if (!plain.ok()) {
        state.SkipWithError("no display");
        return;
    }
    for (int i = 0; i < 5; ++i) { // the first grabs set up segments and pictures
        plain.grab();
        grab();
    }
    double plainSeconds = 0, ownSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        plain.grab();
        auto t1 = Clock::now();
        grab();
        auto t2 = Clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        double own = std::chrono::duration<double>(t2 - t1).count();
        ownSeconds += own;
        state.SetIterationTime(own);
    }
    const double n = double(state.iterations());
    state.counters["fps"] = n / ownSeconds;
    state.counters["plain_fps"] = n / plainSeconds;
    state.counters["ratio"] = plainSeconds / ownSeconds;
}

void BM_PlainXShmGetImage1080p(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    PlainSharedMemoryLoop plain;
    if (!plain.ok()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        plain.grab();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainXShmGetImage1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    interleavedWithPlainLoop(state, [&] { capture->captureFrame(frame); });
    frame->release();
    capture->release();
    origin->release();
    ZELCapture::setSystemRootFolder("");
    ZELCapture::resetScreenCaptureMethodForTesting();
    std::system(("rm -rf " + root).c_str());
    state.SetLabel(opengl ? "OpenGL BGRA" : pixelFormat == k32RGBAPixelFormat ? "CoreGraphics RGBA" : "CoreGraphics BGRA");
}
// 0: CoreGraphics 'BGRA', 1: CoreGraphics 'RGBA', 2: OpenGL 'BGRA'.
BENCHMARK(BM_FullFrameCapture1080p)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

// The platform grab into plain memory (one conversion pass of ours), the way
// frames that the server cannot write into are grabbed.
void BM_GrabScreenPixels1080p(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    std::vector<uint8_t> memory(size_t(kWidth) * kHeight * 4);
    auto order = state.range(0) ? platform::coregraphics::PixelOrder::RGBA : platform::coregraphics::PixelOrder::BGRA;
    interleavedWithPlainLoop(state, [&] {
        platform::coregraphics::grabScreenPixels({0, 0, kWidth, kHeight}, memory.data(), kWidth * 4, order);
    });
}
BENCHMARK(BM_GrabScreenPixels1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
