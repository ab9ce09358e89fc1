// zel2 compressFrame / decompressFrame on screen scenes at 1080p and 2160p.
// Run with --anchors DIR [--size WxH] [--frames N] to write each scene's raw
// input and decoded output for tools/codec-anchors and print one line of
// measurements per scene instead.
#include "CodecScenes.h"

#include "codec/VeskH263.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>

using namespace codecbench;

namespace {

using SceneMaker = Scene (*)(int, int, int);

const std::map<std::string, SceneMaker> kScenes = {{"key-screen", keyFrameScene}, {"desktop-3pct", partialScene},
                                                   {"terminal-scroll", terminalScene}, {"noise", noiseScene},
                                                   {"no-change", stillScene}};

Scene const& cachedScene(std::string const& name, int w, int h)
{
    static std::map<std::string, Scene> cache;
    std::string key = name + std::to_string(w) + "x" + std::to_string(h);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, kScenes.at(name)(w, h, 4)).first;
    return it->second;
}

// Frames 1.. of the scene, coded against their predecessors (frame 0 first as key).
void BM_Compress(benchmark::State& state, std::string const& name, int w, int h)
{
    Scene const& s = cachedScene(name, w, h);
    VeskH263 codec(2, 8, false);
    codec.init(w, h, w * 4, kPixelFormatBGRA);
    std::vector<unsigned char> out(static_cast<size_t>(VeskH263::requiredEncodeBufferSize(w, h)));
    size_t bytes = 0, frames = 0;
    const bool key = name == "key-screen";
    for (auto _ : state) {
        size_t i = frames % (s.frames.size() - 1) + 1;
        if (key)
            codec.forceNextFrameToBeAKeyframe();
        bytes += codec.compressFrame(s.changes[i], s.frames[i].data(), s.frames[i].size(),
                                     key ? nullptr : s.frames[i - 1].data(), out.data(), out.size());
        ++frames;
    }
    state.SetBytesProcessed(static_cast<int64_t>(frames) * w * h * 4);
    state.counters["bytes/frame"] = frames ? static_cast<double>(bytes) / frames : 0;
}

void BM_Decompress(benchmark::State& state, std::string const& name, int w, int h)
{
    Scene const& s = cachedScene(name, w, h);
    VeskH263 codec(2, 8, false);
    codec.init(w, h, w * 4, kPixelFormatBGRA);
    std::vector<unsigned char> out(static_cast<size_t>(VeskH263::requiredEncodeBufferSize(w, h)));
    out.resize(codec.compressFrame(s.frames[1].data(), 0, nullptr, out.data(), out.size()));
    std::vector<unsigned char> picture(s.frames[0].size());
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decompressFrame(out.data(), out.size(), picture.data(), picture.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

void BM_MemcmpTwoFrames(benchmark::State& state, int w, int h)
{
    Scene const& s = cachedScene("no-change", w, h);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(s.frames[0].data(), s.frames[1].data(), s.frames[0].size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

void registerAll()
{
    for (auto [w, h] : {std::pair{1920, 1080}, {3840, 2160}}) {
        std::string size = std::to_string(w) + "x" + std::to_string(h);
        for (auto const& [name, maker] : kScenes) {
            benchmark::RegisterBenchmark(("Compress/" + name + "/" + size).c_str(), BM_Compress, name, w, h)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
        }
        benchmark::RegisterBenchmark(("Decompress/key-screen/" + size).c_str(), BM_Decompress, "key-screen", w, h)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("Memcmp/no-change/" + size).c_str(), BM_MemcmpTwoFrames, w, h)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Codes every frame of every scene (repeating the scene `repeats` times for
// stable timings), writes input and decoded frames, prints the measurements.
int anchors(std::string const& dir, int w, int h, int frames, int repeats)
{
    for (auto const& [name, maker] : kScenes) {
        Scene s = maker(w, h, frames);
        std::ofstream raw(dir + "/" + name + ".bgra", std::ios::binary), decoded(dir + "/" + name + ".zel2.bgra", std::ios::binary);
        VeskH263 enc(2, 8, false), dec(2, 8, false);
        enc.init(w, h, w * 4, kPixelFormatBGRA);
        dec.init(w, h, w * 4, kPixelFormatBGRA);
        std::vector<unsigned char> out(static_cast<size_t>(VeskH263::requiredEncodeBufferSize(w, h)));
        std::vector<unsigned char> picture(static_cast<size_t>(w) * h * 4, 0);
        double wall = 0, cpu = 0, bytes = 0, noChangeWall = 0, memcmpWall = 0;
        int coded = 0;
        for (int rep = 0; rep < repeats; ++rep) {
            enc.init(w, h, w * 4, kPixelFormatBGRA);
            for (size_t i = 0; i < s.frames.size(); ++i) {
                const unsigned char* previous = i ? s.frames[i - 1].data() : nullptr;
                double w0 = wallSeconds(), c0 = cpuSeconds();
                unsigned long n = enc.compressFrame(s.changes[i], s.frames[i].data(), s.frames[i].size(), previous,
                                                    out.data(), out.size());
                double dw = wallSeconds() - w0, dc = cpuSeconds() - c0;
                if (name == "no-change" && i > 0) {
                    noChangeWall += dw;
                    double m0 = wallSeconds();
                    volatile int r = std::memcmp(s.frames[i].data(), s.frames[i - 1].data(), s.frames[i].size());
                    (void)r;
                    memcmpWall += wallSeconds() - m0;
                }
                // The key frame of a scene is reported only for the key-frame scene.
                if (i > 0 || name == "key-screen") {
                    wall += dw;
                    cpu += dc;
                    bytes += static_cast<double>(n);
                    ++coded;
                }
                if (rep == 0) {
                    if (dec.decompressFrame(out.data(), n, picture.data(), picture.size()) != 0)
                        std::fprintf(stderr, "%s: frame %zu did not decode\n", name.c_str(), i);
                    raw.write(reinterpret_cast<const char*>(s.frames[i].data()), static_cast<std::streamsize>(s.frames[i].size()));
                    decoded.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
                }
            }
        }
        const double mb = static_cast<double>(w) * h * 4 * coded / 1e6;
        std::printf("scene=%s frames=%zu wall_mbps=%.1f cpu_mbps=%.1f bytes_per_frame=%.0f", name.c_str(),
                    s.frames.size(), mb / wall, mb / cpu, bytes / coded);
        if (memcmpWall > 0)
            std::printf(" nochange_over_memcmp=%.2f", noChangeWall / memcmpWall);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--anchors") == 0 && i + 1 < argc) {
            int w = 1920, h = 1080, frames = 10, repeats = 3;
            for (int k = 1; k + 1 < argc; ++k) {
                if (std::strcmp(argv[k], "--size") == 0)
                    std::sscanf(argv[k + 1], "%dx%d", &w, &h);
                if (std::strcmp(argv[k], "--frames") == 0)
                    frames = std::atoi(argv[k + 1]);
                if (std::strcmp(argv[k], "--repeats") == 0)
                    repeats = std::atoi(argv[k + 1]);
            }
            return anchors(argv[i + 1], w, h, frames, repeats);
        }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
