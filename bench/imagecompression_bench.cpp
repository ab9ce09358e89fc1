// One 1080p screen frame through each image compression session, against the
// same codec opened straight on libavcodec with one thread (the peer: what one
// core does with ffmpeg's settings), on the same frames in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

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

void BM_PlainLibavcodecFrame1080p(benchmark::State& state)
{
    struct Peer {
        const char* encoder;
        AVPixelFormat format;
        const char* name;
    };
    static const Peer peers[] = {{"libx264", AV_PIX_FMT_YUV420P, "avc1"},
                                 {"mjpeg", AV_PIX_FMT_YUVJ420P, "jpeg"},
                                 {"png", AV_PIX_FMT_RGB24, "png"},
                                 {"qtrle", AV_PIX_FMT_RGB24, "rle"}};
    Peer const& peer = peers[state.range(0)];
    codecbench::Scene scene = codecbench::partialScene(kWidth, kHeight, 30);
    const AVCodec* codec = avcodec_find_encoder_by_name(peer.encoder);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) {
        state.SkipWithError("no encoder");
        return;
    }
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = peer.format;
    context->time_base = AVRational{1, 30};
    context->gop_size = 60;
    context->max_b_frames = 0;
    context->thread_count = 1;
    if (state.range(0) == 0) {
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        av_opt_set_double(context->priv_data, "crf", 14, 0);
    } else if (state.range(0) == 1) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = 10 * FF_QP2LAMBDA;
        context->qmin = context->qmax = 10;
    }
    av_log_set_level(AV_LOG_ERROR);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        state.SkipWithError("no encoder");
        return;
    }
    SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, peer.format, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr);
    AVPacket* packet = av_packet_alloc();
    int64_t bytes = 0, pts = 0;
    size_t i = 0;
    for (auto _ : state) {
        auto const& pixels = scene.frames[i++ % scene.frames.size()];
        AVFrame* frame = av_frame_alloc();
        frame->format = peer.format;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        const uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {kWidth * 4, 0, 0, 0};
        sws_scale(scaler, planes, strides, 0, kHeight, frame->data, frame->linesize);
        frame->pts = pts++;
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0) {
            bytes += packet->size;
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
    }
    av_packet_free(&packet);
    sws_freeContext(scaler);
    avcodec_free_context(&context);
    state.counters["bytes_per_frame"] = double(bytes) / double(state.iterations());
    state.SetLabel(peer.name);
}
BENCHMARK(BM_PlainLibavcodecFrame1080p)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
