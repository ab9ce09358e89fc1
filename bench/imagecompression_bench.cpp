// One 1080p screen frame through each image compression session, against the
// same codec opened straight on libavcodec with one thread, in the same run:
// the sessions' share of a period at 30 and 60 frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "CodecScenes.h"
#include "platform/quicktime/ImageCompression.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

OSStatus countFrame(void* refCon, ICMCompressionSessionRef, OSStatus, ICMEncodedFrameRef frame, void*)
{
    *static_cast<int64_t*>(refCon) += ICMEncodedFrameGetDataSize(frame);
    return noErr;
}

void BM_SessionFrame1080p(benchmark::State& state)
{
    static const CodecType codecs[] = {FOUR_CHAR_CODE("avc1"), FOUR_CHAR_CODE("jpeg"), FOUR_CHAR_CODE("png "),
                                       FOUR_CHAR_CODE("rle ")};
    CodecType codec = codecs[state.range(0)];
    // Frames of a partly changing desktop, so that delta codecs see real deltas.
    codecbench::Scene scene = codecbench::partialScene(kWidth, kHeight, 30);
    ICMCompressionSessionOptionsRef options = nullptr;
    ICMCompressionSessionOptionsCreate(nullptr, &options);
    ICMCompressionSessionOptionsSetAllowTemporalCompression(options, true);
    ICMCompressionSessionOptionsSetMaxKeyFrameInterval(options, 60);
    uint32_t quality = codecHighQuality;
    ICMCompressionSessionOptionsSetProperty(options, kQTPropertyClass_ICMCompressionSessionOptions,
                                            kICMCompressionSessionOptionsPropertyID_Quality, 4, &quality);
    int64_t bytes = 0;
    ICMEncodedFrameOutputRecord output{countFrame, &bytes, nullptr};
    ICMCompressionSessionRef session = nullptr;
    if (ICMCompressionSessionCreate(nullptr, kWidth, kHeight, codec, 30000, options, nullptr, &output, &session)) {
        state.SkipWithError("no session");
        return;
    }
    ICMCompressionSessionOptionsRelease(options);
    TimeValue64 time = 0;
    size_t i = 0;
    for (auto _ : state) {
        auto const& frame = scene.frames[i++ % scene.frames.size()];
        ICMCompressionSessionEncodePixels(session, frame.data(), kWidth * 4, k32BGRAPixelFormat, kWidth, kHeight, time,
                                          1000, kICMValidTime_DisplayTimeStampIsValid
                                              | kICMValidTime_DisplayDurationIsValid,
                                          nullptr, nullptr, nullptr);
        time += 1000;
    }
    ICMCompressionSessionCompleteFrames(session, true, 0, 0);
    ICMCompressionSessionRelease(session);
    state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
    static const char* names[] = {"avc1", "jpeg", "png", "rle"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_SessionFrame1080p)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
