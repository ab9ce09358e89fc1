// Cost of writing 1080p frames through the movie writer ('raw ' and 'png '
// compression sessions) and of a recovery record, against writing the same
// bytes with write(2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/images/ZELImage.h"
#include "output/quicktime/ImageDescriptionUtil.h"
#include "output/quicktime/QTICMVideoTrack.h"
#include "output/quicktime/QTWriter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::string scratch(std::string const& name)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/zelbench-" + std::to_string(getpid()) + "-" + name;
}

void paint(ZELImage& image)
{
    for (size_t i = 0; i < image.byteCount(); ++i)
        image.m_data[i] = uint8_t((i * 2654435761u) >> 13);
}

void compressedFrames(benchmark::State& state, uint32_t codec)
{
    std::string path = scratch("frames.mov");
    ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
    paint(image);
    auto* writer = new QTWriter(path, kWidth, kHeight, false, nullptr);
    writer->retain();
    auto* track = new QTICMVideoTrack(0, ZELRectCreate(0, 0, kWidth, kHeight), 30.0f, kZELPixelFormatBGRA, 4,
                                      writer->movie(), codec, 1024, 80, nullptr);
    writer->addTrack(track);
    writer->start();
    for (auto _ : state)
        track->compressAndWriteZELImage(&image, 1000);
    writer->finalizeTracksWithShortestTrackMediaDuration();
    writer->finalizeMovie();
    writer->release();
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.byteCount()));
}

void BM_RawFrame1080p(benchmark::State& state) { compressedFrames(state, FOUR_CHAR_CODE("raw ")); }
void BM_PngFrame1080p(benchmark::State& state) { compressedFrames(state, FOUR_CHAR_CODE("png ")); }

void BM_Write2Frame1080p(benchmark::State& state)
{
    std::string path = scratch("write2.raw");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ZELImage image(kWidth, kHeight, kZELPixelFormatBGRA, 4, nullptr);
    paint(image);
    for (auto _ : state)
        benchmark::DoNotOptimize(write(fd, image.m_data, image.byteCount()));
    close(fd);
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.byteCount()));
}

// A small pre-compressed sample, with and without its recovery record: the
// difference is the record's cost.
void BM_SampleWithRecoveryRecord(benchmark::State& state)
{
    bool recoverable = state.range(0) != 0;
    std::string path = scratch("samples.mov"), recovery = scratch("samples.bif");
    auto* writer = new QTWriter(path, 64, 48, recoverable, recovery.c_str());
    writer->retain();
    auto* track = new QTICMVideoTrack(writer->movie(), ZELRectCreate(0, 0, 64, 48), 0, writer->recoveryFile());
    writer->addTrack(track);
    ImageDescription** desc = nullptr;
    ZELCapture::ImageDescriptionUtil::makeImageDescription(64, 48, 4, 1, 32, FOUR_CHAR_CODE("KARV"), &desc);
    unsigned char sample[256] = {};
    writer->start();
    for (auto _ : state)
        track->writeSample(sample, sizeof sample, 1000, desc, 0, 0);
    writer->finalizeTracksWithShortestTrackMediaDuration();
    writer->finalizeMovie();
    writer->release();
    DisposeHandle(reinterpret_cast<Handle>(desc));
    std::filesystem::remove(path);
    std::filesystem::remove(recovery);
}

void BM_Write2Sample(benchmark::State& state)
{
    std::string path = scratch("write2.small");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    unsigned char sample[256] = {};
    for (auto _ : state)
        benchmark::DoNotOptimize(write(fd, sample, sizeof sample));
    close(fd);
    std::filesystem::remove(path);
}

} // namespace

// Each 1080p frame is 8 MB on disk: a bounded number of them.
BENCHMARK(BM_RawFrame1080p)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFrame1080p)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write2Frame1080p)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleWithRecoveryRecord)->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write2Sample)->Iterations(20000)->Unit(benchmark::kMicrosecond);
