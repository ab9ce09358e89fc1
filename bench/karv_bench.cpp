// The KARV pipeline at 1920 x 1080 (DeltaRLE actor, one deflate worker, the
// KARV sample creator), with every pixel changing and with 5 % of the screen
// changing, beside ffmpeg's zmbv encoder run as a subprocess on the same raw
// frames in the same run (default level and level 1, KARV's zlib level).
// Counters: frames per second and CPU milliseconds per frame of each, bytes
// per frame of each, and the ratios KARV / zmbv.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/images/CaptureBuffer.h"
#include "core/images/FrameBuffer.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/KARVPipelineCodes.h"
#include "output/karv/RLEActor.h"
#include "output/karv/ZLibSystemActor.h"
#include "output/quicktime/KARVSampleCreator.h"

namespace {

using namespace ZELCapture;

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
constexpr uint32_t kBGRA = 0x42475241;
constexpr int kDistinctFrames = 8; // cycled through
constexpr int kFramesPerRun = 48;

// A document-like screen: dark glyph cells on white, scrolled by `scroll` rows.
void paintText(unsigned char* pixels, unsigned x0, unsigned y0, unsigned w, unsigned h, unsigned scroll)
{
    for (unsigned y = y0; y < y0 + h; ++y) {
        const unsigned line = (y + scroll) / 14, inLine = (y + scroll) % 14;
        for (unsigned x = x0; x < x0 + w; ++x) {
            const unsigned cell = x / 8, inCell = x % 8;
            const uint32_t hash = (cell * 2654435761u) ^ (line * 40503u) ^ (inCell * 97u) ^ (inLine * 131u);
            const bool ink = inLine < 11 && inCell < 7 && ((hash >> 7) & 3) == 0 && ((cell + line) % 11 != 0);
            unsigned char* p = pixels + (size_t(y) * kWidth + x) * 4;
            const unsigned char v = ink ? static_cast<unsigned char>(20 + (hash & 31)) : 250;
            p[0] = v;
            p[1] = v;
            p[2] = ink ? static_cast<unsigned char>(v + 10) : 250;
            p[3] = 0xFF;
        }
    }
}

struct Scene {
    std::vector<std::vector<unsigned char>> frames; // kDistinctFrames pictures
    std::vector<CGRect> changed;                    // what changes between consecutive frames
};

Scene makeScene(bool fullChange)
{
    Scene scene;
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<unsigned char> base(bytes);
    paintText(base.data(), 0, 0, kWidth, kHeight, 0);
    // 5 %: a 640 x 162 window whose text scrolls.
    const unsigned wx = 700, wy = 400, ww = 640, wh = 162;
    for (int i = 0; i < kDistinctFrames; ++i) {
        std::vector<unsigned char> frame = base;
        if (fullChange)
            paintText(frame.data(), 0, 0, kWidth, kHeight, unsigned(3 * i + 1));
        else
            paintText(frame.data(), wx, wy, ww, wh, unsigned(5 * i + 1));
        scene.frames.push_back(std::move(frame));
    }
    scene.changed = {fullChange ? CGRectMake(0, 0, kWidth, kHeight) : CGRectMake(wx, wy, ww, wh)};
    return scene;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The handler's end: builds each frame's KARV sample and sends the slot back.
class SampleSink : public ActorLib::MessageReceiver {
public:
    SampleSink() : creator(tagZELImageFormat{kWidth, kHeight, kBGRA, 4}) {}
    void receive(ActorLib::Message* message) override
    {
        if (message->code == ActorLib::kQuit)
            return;
        auto* frame = ActorLib::safe_cast<CompressedCaptureBuffer>(message);
        const size_t size = creator.create(frame, 1);
        std::lock_guard<std::mutex> lock(mutex);
        bytes += size;
        free.push_back(frame->m_buffer);
        frame->m_buffer = nullptr;
        delete frame;
        ++done;
        changed.notify_all();
    }
    KARVSampleCreator creator;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CaptureBuffer*> free;
    size_t bytes = 0;
    int done = 0;
};

struct PeerResult {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double bytes = 0;
    bool ok = false;
};

// ffmpeg's zmbv over the same frames, fed through a pipe: wall time, its CPU
// time and the size of what it wrote.
PeerResult runZmbv(Scene const& scene, int level)
{
    PeerResult result;
    const char* tmp = std::getenv("TMPDIR");
    const std::string out = std::string(tmp && *tmp ? tmp : "/tmp") + "/karv-bench-" + std::to_string(getpid()) +
                            "-" + std::to_string(level) + ".avi";
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string lvl = std::to_string(level);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<const char*> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f",
                                      "rawvideo", "-pix_fmt", "bgr0", "-s", size.c_str(), "-r", "30", "-i", "pipe:0",
                                      "-c:v", "zmbv"};
        if (level >= 0) {
            argv.push_back("-compression_level");
            argv.push_back(lvl.c_str());
        }
        argv.push_back("-f");
        argv.push_back("avi");
        argv.push_back(out.c_str());
        argv.push_back(nullptr);
        execvp("ffmpeg", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return result;
    }
    signal(SIGPIPE, SIG_IGN);
    bool written = true;
    for (int i = 0; i < kFramesPerRun && written; ++i) {
        auto const& frame = scene.frames[size_t(i % kDistinctFrames)];
        size_t at = 0;
        while (at < frame.size()) {
            const ssize_t n = write(fds[1], frame.data() + at, frame.size() - at);
            if (n <= 0) {
                written = false;
                break;
            }
            at += size_t(n);
        }
    }
    close(fds[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                        double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    struct stat info{};
    if (written && WIFEXITED(status) && WEXITSTATUS(status) == 0 && stat(out.c_str(), &info) == 0) {
        result.bytes = double(info.st_size);
        result.ok = true;
    }
    unlink(out.c_str());
    return result;
}

void karvPipeline(benchmark::State& state, bool fullChange)
{
    Scene scene = makeScene(fullChange);
    const PeerResult zmbv = runZmbv(scene, -1);
    const PeerResult zmbv1 = runZmbv(scene, 1);
    if (!zmbv.ok || !zmbv1.ok) {
        state.SkipWithError("ffmpeg -c:v zmbv did not run");
        return;
    }

    tagZELImageFormat format{kWidth, kHeight, kBGRA, 4};
    // As on the route: key frames by data, rarely by count.
    RLEActor rle(&format, 300, 2.0f);
    ZLibSystemActor pool(1);
    SampleSink sink;
    using namespace KARVPipeline;
    rle.addListener(kFrameEnd, &pool, kWorkerFrameEnd);
    rle.addListener(kRect, &pool, kWorkerRect);
    rle.addListener(ActorLib::kQuit, &pool, kEndWorkers);
    pool.addListener(kFinishedFrame, &sink, ScreenPipeline::kFrameToWrite);
    pool.addListener(ActorLib::kQuit, &sink, ActorLib::kQuit);
    rle.start();
    pool.start();
    std::vector<CaptureBuffer*> slots;
    for (int i = 0; i < 2; ++i) {
        auto* slot = new CaptureBuffer(&format, CaptureBuffer::kWithFrame);
        slot->retain();
        slot->m_rate = 30;
        std::memcpy(slot->m_frame->m_data, scene.frames[0].data(), scene.frames[0].size());
        slots.push_back(slot);
        sink.free.push_back(slot);
    }

    double cpu = 0;
    double wall = 0;
    int frames = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(sink.mutex);
            sink.done = 0;
            sink.bytes = 0;
        }
        for (int i = 0; i < kFramesPerRun; ++i) {
            CaptureBuffer* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(sink.mutex);
                sink.changed.wait(lock, [&] { return !sink.free.empty(); });
                slot = sink.free.front();
                sink.free.pop_front();
            }
            // What a grabber does: the changed area into the slot, and its rectangles.
            FrameBuffer* frame = slot->m_frame;
            auto const& picture = scene.frames[size_t(i % kDistinctFrames)];
            const CGRect r = scene.changed.front();
            for (unsigned y = unsigned(r.origin.y); y < unsigned(r.origin.y + r.size.height); ++y)
                std::memcpy(frame->m_data + (size_t(y) * kWidth + unsigned(r.origin.x)) * 4,
                            picture.data() + (size_t(y) * kWidth + unsigned(r.origin.x)) * 4,
                            size_t(r.size.width) * 4);
            frame->setDirtyRects(boost::make_shared<std::vector<CGRect>>(scene.changed));
            ActorLib::TypedMessage<CaptureBuffer> message(kFrame, ActorLib::unique_ptr<CaptureBuffer>(slot));
            rle.receive(&message);
        }
        {
            std::unique_lock<std::mutex> lock(sink.mutex);
            sink.changed.wait(lock, [&] { return sink.done == kFramesPerRun; });
            bytes += sink.bytes;
        }
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        frames += kFramesPerRun;
    }
    ActorLib::Message quit(nullptr, ActorLib::kQuit);
    rle.receive(&quit);
    rle.join();
    pool.join();
    for (CaptureBuffer* slot : slots)
        slot->release();

    state.SetItemsProcessed(int64_t(frames));
    const double karvCpuMs = 1000.0 * cpu / frames;
    const double karvBytes = double(bytes) / frames;
    const double karvFps = frames / wall;
    state.counters["karv_fps"] = karvFps;
    state.counters["karv_cpu_ms_per_frame"] = karvCpuMs;
    state.counters["karv_bytes_per_frame"] = karvBytes;
    auto peer = [&](const char* name, PeerResult const& p) {
        const double fps = kFramesPerRun / p.wallSeconds;
        const double cpuMs = 1000.0 * p.cpuSeconds / kFramesPerRun;
        const double peerBytes = p.bytes / kFramesPerRun;
        state.counters[std::string(name) + "_fps"] = fps;
        state.counters[std::string(name) + "_cpu_ms_per_frame"] = cpuMs;
        state.counters[std::string(name) + "_bytes_per_frame"] = peerBytes;
        state.counters[std::string("cpu_ratio_karv_to_") + name] = karvCpuMs / cpuMs;
        state.counters[std::string("fps_ratio_karv_to_") + name] = karvFps / fps;
        state.counters[std::string("size_ratio_karv_to_") + name] = karvBytes / peerBytes;
    };
    peer("zmbv", zmbv);
    peer("zmbv1", zmbv1);
}

void BM_KARVPipelineFullChange1080p(benchmark::State& state) { karvPipeline(state, true); }
void BM_KARVPipelineFivePercent1080p(benchmark::State& state) { karvPipeline(state, false); }

BENCHMARK(BM_KARVPipelineFullChange1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KARVPipelineFivePercent1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
