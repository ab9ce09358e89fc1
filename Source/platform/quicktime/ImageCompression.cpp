// Compression sessions over libavcodec; source pixels converted with libswscale.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <tuple>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/quicktime/AnimationBands.h"
#include "platform/quicktime/BigEndian.h"
#include "platform/quicktime/ComponentRecord.h"
#include "platform/quicktime/ImageCompression.h"
#include "platform/quicktime/PngStripes.h"
#include "platform/quicktime/WorkerPool.h"

struct ICMCompressionSessionOptionsRecord {
    bool allowTemporal = false;
    bool allowReordering = false;
    int32_t maxKeyFrameInterval = 0;
    bool allowFrameTimeChanges = false;
    bool durationsNeeded = false;
    CodecQ quality = codecNormalQuality;
    int32_t averageDataRate = 0;
    bool allowAsync = false;
    int32_t depth = 0;
};

struct OpaqueICMCompressionFrameOptions {
    bool forceKeyFrame = false;
    std::atomic<int> references{1}; // a held camera frame may keep options past their creator
};

struct ICMEncodedFrameRecord {
    const uint8_t* data;
    uint32_t size;
    TimeValue64 displayTime;
    TimeValue64 displayDuration;
    MediaSampleFlags flags;
    ImageDescriptionHandle description;
};

namespace {

struct CodecChoice {
    CodecType type;
    const char* encoder;
    AVPixelFormat pixelFormat;
    int16_t depth;
    const char* name;
    bool temporal; // has delta frames
};

const CodecChoice kCodecs[] = {
    {FOUR_CHAR_CODE("jpeg"), "mjpeg", AV_PIX_FMT_YUVJ420P, 24, "Photo - JPEG", false},
    {FOUR_CHAR_CODE("png "), "png", AV_PIX_FMT_RGB24, 24, "PNG", false},
    {FOUR_CHAR_CODE("rle "), "qtrle", AV_PIX_FMT_RGB24, 24, "Animation", true},
    {FOUR_CHAR_CODE("raw "), "rawvideo", AV_PIX_FMT_ARGB, 32, "None", false},
    {FOUR_CHAR_CODE("avc1"), "libx264", AV_PIX_FMT_YUV420P, 24, "H.264", true},
    {FOUR_CHAR_CODE("mp4v"), "mpeg4", AV_PIX_FMT_YUV420P, 24, "MPEG-4 Video", true},
};

const CodecChoice* findCodec(CodecType type)
{
    for (auto const& c : kCodecs)
        if (c.type == type)
            return &c;
    return nullptr;
}

AVPixelFormat sourceFormat(OSType pixelFormat)
{
    switch (pixelFormat) {
    case k32ARGBPixelFormat: return AV_PIX_FMT_ARGB;
    case k32BGRAPixelFormat: return AV_PIX_FMT_BGRA;
    case k32RGBAPixelFormat: return AV_PIX_FMT_RGBA;
    case k24RGBPixelFormat: return AV_PIX_FMT_RGB24;
    default: return AV_PIX_FMT_NONE;
    }
}

// Codec quality 0..1023 onto a quantiser scale from `worst` to `best`; the
// lossless setting gets the finest step of all.
int quantiser(CodecQ quality, int best, int worst)
{
    if (quality >= codecLosslessQuality)
        return best;
    int q = int(std::min<CodecQ>(quality, codecMaxQuality));
    return worst - (worst - (best + 1)) * q / int(codecMaxQuality);
}

// Annex B start-code units of an H.264 stream.
std::vector<std::pair<const uint8_t*, size_t>> nalUnits(const uint8_t* p, size_t n)
{
    std::vector<std::pair<const uint8_t*, size_t>> units;
    size_t i = 0, start = SIZE_MAX;
    auto flush = [&](size_t end) {
        if (start != SIZE_MAX) {
            while (end > start && p[end - 1] == 0)
                --end;
            if (end > start)
                units.emplace_back(p + start, end - start);
        }
    };
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            flush(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    flush(n);
    return units;
}

// 'avcC' from the encoder's SPS and PPS.
std::vector<uint8_t> avcConfiguration(const uint8_t* extradata, size_t size)
{
    std::vector<std::pair<const uint8_t*, size_t>> sps, pps;
    for (auto const& u : nalUnits(extradata, size)) {
        int type = u.first[0] & 0x1F;
        if (type == 7)
            sps.push_back(u);
        else if (type == 8)
            pps.push_back(u);
    }
    if (sps.empty() || pps.empty() || sps[0].second < 4)
        return {};
    platform::quicktime::ByteWriter w;
    w.u8(1);
    w.u8(sps[0].first[1]); // profile
    w.u8(sps[0].first[2]); // compatibility
    w.u8(sps[0].first[3]); // level
    w.u8(0xFF);            // 4-byte NAL lengths
    w.u8(uint8_t(0xE0 | sps.size()));
    for (auto const& s : sps) {
        w.u16(uint16_t(s.second));
        w.bytes(s.first, s.second);
    }
    w.u8(uint8_t(pps.size()));
    for (auto const& s : pps) {
        w.u16(uint16_t(s.second));
        w.bytes(s.first, s.second);
    }
    return std::move(w.data());
}

} // namespace

struct ICMCompressionSessionRecord {
    std::mutex lock;
    const CodecChoice* codec = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    TimeScale timeScale = 0;
    ICMCompressionSessionOptionsRecord options;
    ICMEncodedFrameOutputRecord output{};
    AVCodecContext* context = nullptr;
    // The picture given to the encoder: one of a few frames made once, the
    // first the encoder holds no reference to (the Animation encoder keeps
    // the last one to compare with), so no frame is made or copied per call.
    AVFrame* frame = nullptr;
    std::vector<AVFrame*> frames;
    AVPacket* packet = nullptr;
    // The conversion into the encoder's format: one scaler per band of rows,
    // the bands converted side by side on the worker pool.
    std::vector<SwsContext*> scalers;
    std::vector<int> bandRows; // first row of each band, and the height last
    AVPixelFormat scalerSource = AV_PIX_FMT_NONE;
    AVPixelFormat scalerTarget = AV_PIX_FMT_NONE;
    int scalerWidth = 0;
    int scalerHeight = 0;
    ImageDescriptionHandle description = nullptr;
    std::vector<uint8_t> lengthPrefixed; // H.264 frames rewritten for the file
    std::vector<uint8_t> rawFrame;       // uncompressed frames: the packet is the converted picture
    platform::quicktime::PngStripes png;
    std::vector<uint8_t> pngFrame;
    // 'rle ': the bands' encoders code the picture, `context` only stands for its format.
    platform::quicktime::AnimationBands animation;
    std::vector<uint8_t> animationFrame;
    int64_t framesEncoded = 0;
    // Display time and duration of each frame given to the encoder and not yet
    // out of it, oldest first (the encoders here keep the order).
    std::deque<std::pair<TimeValue64, TimeValue64>> pending;

    ~ICMCompressionSessionRecord()
    {
        avcodec_free_context(&context);
        freeFrames();
        av_packet_free(&packet);
        freeScalers();
        if (description)
            DisposeHandle(reinterpret_cast<Handle>(description));
    }

    OSStatus openEncoder()
    {
        avcodec_free_context(&context);
        const AVCodec* encoder = avcodec_find_encoder_by_name(codec->encoder);
        if (!encoder)
            return noCodecErr;
        context = avcodec_alloc_context3(encoder);
        if (!context)
            return memFullErr;
        context->width = width;
        context->height = height;
        context->pix_fmt = codec->pixelFormat;
        // 4:2:0 needs even sizes; odd ones keep every chroma sample.
        if (codec->pixelFormat == AV_PIX_FMT_YUVJ420P && (options.quality >= codecLosslessQuality || (width | height) & 1))
            context->pix_fmt = AV_PIX_FMT_YUVJ444P;
        if (codec->pixelFormat == AV_PIX_FMT_YUV420P && (width | height) & 1)
            context->pix_fmt = codec->type == FOUR_CHAR_CODE("avc1") ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_NONE;
        if (context->pix_fmt == AV_PIX_FMT_NONE)
            return paramErr;
        context->time_base = AVRational{1, timeScale};
        context->max_b_frames = 0;
        context->has_b_frames = 0;
        // Several cores where the codec splits a frame into slices; never frame
        // threads, which would hold frames back and call back a frame late.
        context->thread_count = 1;
        if (codec->type == FOUR_CHAR_CODE("avc1") || codec->type == FOUR_CHAR_CODE("jpeg")
            || codec->type == FOUR_CHAR_CODE("mp4v")) {
            context->thread_type = FF_THREAD_SLICE;
            context->thread_count = int(platform::quicktime::WorkerPool::shared().width());
        }
        pending.clear();
        animation.close(); // reopened on the next frame, which is then a key frame
        int interval = options.maxKeyFrameInterval > 0 ? options.maxKeyFrameInterval : 1 << 30;
        context->gop_size = (options.allowTemporal && codec->temporal) ? interval : 0;
        if (codec->type == FOUR_CHAR_CODE("avc1")) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            av_opt_set(context->priv_data, "preset", "veryfast", 0);
            av_opt_set(context->priv_data, "tune", "zerolatency", 0);
            // Key frames only where the interval or the caller asks: every
            // key frame is then an IDR frame that a reader may start at.
            av_opt_set(context->priv_data, "x264-params", "scenecut=0:sliced-threads=1", 0);
            if (options.quality >= codecLosslessQuality)
                av_opt_set(context->priv_data, "qp", "0", 0);
            else
                av_opt_set_double(context->priv_data, "crf", quantiser(options.quality, 0, 51), 0);
            if (context->gop_size == 0)
                context->gop_size = 1;
        } else if (codec->type == FOUR_CHAR_CODE("jpeg") || codec->type == FOUR_CHAR_CODE("mp4v")) {
            int q = quantiser(options.quality, codec->type == FOUR_CHAR_CODE("jpeg") ? 1 : 2, 31);
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = q * FF_QP2LAMBDA;
            context->qmin = context->qmax = q;
            if (codec->type == FOUR_CHAR_CODE("mp4v") && context->gop_size == 0)
                context->gop_size = 1;
        }
        if (options.averageDataRate > 0 && codec->type != FOUR_CHAR_CODE("avc1")
            && codec->type != FOUR_CHAR_CODE("jpeg") && codec->type != FOUR_CHAR_CODE("mp4v"))
            context->bit_rate = int64_t(options.averageDataRate) * 8;
        if (avcodec_open2(context, encoder, nullptr) < 0) {
            avcodec_free_context(&context);
            return noCodecErr;
        }
        freeFrames();
        return noErr;
    }

    OSStatus makeDescription()
    {
        Handle h = NewHandleClear(sizeof(ImageDescription));
        if (!h)
            return memFullErr;
        description = reinterpret_cast<ImageDescriptionHandle>(h);
        ImageDescription& d = **description;
        d.idSize = sizeof(ImageDescription);
        d.cType = codec->type;
        d.vendor = FOUR_CHAR_CODE("ZELC");
        d.temporalQuality = options.allowTemporal ? std::min<CodecQ>(options.quality, codecMaxQuality) : 0;
        d.spatialQuality = std::min<CodecQ>(options.quality, codecMaxQuality);
        d.width = int16_t(width);
        d.height = int16_t(height);
        d.hRes = d.vRes = 72 << 16;
        d.frameCount = 1;
        size_t n = std::strlen(codec->name);
        d.name[0] = uint8_t(n);
        std::memcpy(d.name + 1, codec->name, n);
        d.depth = codec->depth;
        d.clutID = -1;
        if (codec->type == FOUR_CHAR_CODE("avc1")) {
            std::vector<uint8_t> avcC = avcConfiguration(context->extradata, size_t(context->extradata_size));
            if (avcC.empty())
                return codecErr;
            Handle ext = NewHandle(int64_t(avcC.size()));
            if (!ext)
                return memFullErr;
            std::memcpy(*ext, avcC.data(), avcC.size());
            OSErr err = AddImageDescriptionExtension(description, ext, FOUR_CHAR_CODE("avcC"));
            DisposeHandle(ext);
            return err;
        }
        return noErr;
    }

    // Uncompressed frames of the session's size: a byte shuffle into opaque
    // ARGB rows, straight into the reused sample buffer (the rawvideo
    // bitstream is the picture itself; a fresh 8 MB packet per frame would
    // cost more than the copy).
    void shuffleToARGB(const void* base, size_t rowBytes, AVPixelFormat from)
    {
        rawFrame.resize(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = static_cast<const uint8_t*>(base) + ptrdiff_t(y) * ptrdiff_t(rowBytes);
            uint8_t* out = rawFrame.data() + size_t(y) * size_t(width) * 4;
            if (from == AV_PIX_FMT_BGRA) {
                for (int x = 0; x < width; ++x, in += 4, out += 4) {
                    uint32_t p;
                    std::memcpy(&p, in, 4);
                    p = __builtin_bswap32(p) | 0xFFu; // B G R A -> A R G B, opaque
                    std::memcpy(out, &p, 4);
                }
            } else {
                for (int x = 0; x < width; ++x, in += 4, out += 4) {
                    std::memcpy(out, in, 4);
                    out[0] = 0xFF;
                }
            }
        }
    }

    void freeFrames()
    {
        for (AVFrame*& f : frames)
            av_frame_free(&f);
        frames.clear();
        frame = nullptr;
    }

    // Points `frame` at a picture the encoder does not hold; false without memory.
    bool takeWritableFrame()
    {
        for (AVFrame* f : frames)
            if (av_frame_is_writable(f)) {
                frame = f;
                return true;
            }
        AVFrame* f = av_frame_alloc();
        if (!f)
            return false;
        f->format = context->pix_fmt;
        f->width = width;
        f->height = height;
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            return false;
        }
        frames.push_back(f);
        frame = f;
        return true;
    }

    void freeScalers()
    {
        for (SwsContext* scaler : scalers)
            sws_freeContext(scaler);
        scalers.clear();
        bandRows.clear();
    }

    // First row of each of `count` bands of whole chroma rows (`step` rows),
    // and the height last.
    std::vector<int> rowBands(int step, int count) const
    {
        std::vector<int> rows;
        const int rowsPerBand = (height / count + step - 1) / step * step;
        for (int b = 0; b < count; ++b)
            rows.push_back(std::min(height, b * rowsPerBand));
        rows.push_back(height);
        return rows;
    }

    // How many bands a picture of the session's size is cut into for work
    // spread over the worker pool.
    int bandCount(int step) const
    {
        return std::max(1, std::min(int(platform::quicktime::WorkerPool::shared().width()), height / (16 * step)));
    }

    bool isAnimation() const { return codec->type == FOUR_CHAR_CODE("rle "); }

    // Scalers for the source: a picture of the session's own size is cut into
    // bands of whole chroma rows, one per worker, for a slice-threaded
    // encoder; any other is converted whole.
    bool makeScalers(AVPixelFormat from, int srcWidth, int srcHeight)
    {
        if (!scalers.empty() && from == scalerSource && srcWidth == scalerWidth && srcHeight == scalerHeight
            && context->pix_fmt == scalerTarget)
            return true;
        freeScalers();
        const AVPixFmtDescriptor* target = av_pix_fmt_desc_get(context->pix_fmt);
        const int step = 1 << target->log2_chroma_h;
        // Bands where the encoder reads the picture from several threads
        // anyway; an encoder on the calling thread alone reads it fastest
        // from that thread's own cache.
        int bands = 1;
        if (srcWidth == width && srcHeight == height && context->thread_count > 1)
            bands = bandCount(step);
        bandRows = rowBands(step, bands);
        // Full-range YUV for the JPEG family, limited range otherwise.
        bool fullRange = context->pix_fmt == AV_PIX_FMT_YUVJ420P || context->pix_fmt == AV_PIX_FMT_YUVJ444P;
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        for (int b = 0; b < bands; ++b) {
            int rows = bandRows[size_t(b) + 1] - bandRows[size_t(b)];
            int srcRows = bands == 1 ? srcHeight : rows;
            SwsContext* scaler = rows <= 0 ? nullptr
                : sws_getContext(srcWidth, srcRows, from, width, rows, context->pix_fmt,
                                 SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            if (rows > 0 && !scaler) {
                freeScalers();
                return false;
            }
            if (scaler)
                sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, fullRange ? 1 : 0, 0, 1 << 16,
                                         1 << 16);
            scalers.push_back(scaler);
        }
        scalerSource = from;
        scalerTarget = context->pix_fmt;
        scalerWidth = srcWidth;
        scalerHeight = srcHeight;
        return true;
    }

    // Converts band b of the source into `frame` (the whole source when there is one band).
    void convertBand(size_t b, const void* base, size_t rowBytes, int srcHeight)
    {
        SwsContext* scaler = scalers[b];
        if (!scaler)
            return;
        const AVPixFmtDescriptor* target = av_pix_fmt_desc_get(context->pix_fmt);
        const int first = bandRows[b];
        const uint8_t* planes[4] = {static_cast<const uint8_t*>(base) + size_t(first) * rowBytes, nullptr, nullptr,
                                    nullptr};
        int strides[4] = {int(rowBytes), 0, 0, 0};
        uint8_t* out[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int p = 0; p < 4 && frame->data[p]; ++p) {
            int shift = (p == 1 || p == 2) ? target->log2_chroma_h : 0;
            out[p] = frame->data[p] + ptrdiff_t(first >> shift) * frame->linesize[p];
        }
        sws_scale(scaler, planes, strides, 0, scalers.size() == 1 ? srcHeight : bandRows[b + 1] - first, out,
                  frame->linesize);
    }

    bool convert(const void* base, size_t rowBytes, AVPixelFormat from, int srcWidth, int srcHeight)
    {
        if (!makeScalers(from, srcWidth, srcHeight) || !takeWritableFrame())
            return false;
        platform::quicktime::WorkerPool::shared().run(
            scalers.size(), [&](size_t b) { convertBand(b, base, rowBytes, srcHeight); });
        // Screen grabs leave the pad byte undefined: uncompressed frames are opaque.
        if (context->pix_fmt == AV_PIX_FMT_ARGB)
            for (int y = 0; y < height; ++y) {
                uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
                for (int x = 0; x < width; ++x)
                    row[4 * x] = 0xFF;
            }
        return true;
    }

    // An Animation frame into `animationFrame`: each band's encoder on its
    // own core, a source of the session's size put into RGB band by band on
    // the core that codes the band (a byte shuffle); any other rescaled whole
    // first.
    bool encodeAnimation(const void* base, size_t rowBytes, AVPixelFormat from, int srcWidth, int srcHeight, bool* key)
    {
        platform::quicktime::RgbSource source{};
        const bool shuffled = srcWidth == width && srcHeight == height && rgbSource(base, rowBytes, from, &source);
        if (!shuffled) {
            if (!makeScalers(from, srcWidth, srcHeight) || !takeWritableFrame())
                return false;
            convertBand(0, base, rowBytes, srcHeight);
        } else if (!takeWritableFrame()) {
            return false;
        }
        std::vector<int> rows = rowBands(1, bandCount(1));
        if (animation.bandRows() != rows && !animation.open(width, rows, context->gop_size))
            return false;
        return animation.encode(
            frame,
            [&](size_t b) {
                if (shuffled)
                    platform::quicktime::rgbRows(source, width, rows[b], rows[b + 1] - rows[b],
                                                 frame->data[0] + ptrdiff_t(rows[b]) * frame->linesize[0],
                                                 size_t(frame->linesize[0]));
            },
            &animationFrame, key);
    }

    // A PNG straight from the source pixels (the session's own size), its
    // stripes deflated side by side; false when the source is not 8-bit RGB.
    // Every frame still inside the encoder out to the callback, then a fresh
    // encoder for the frames to come (an encoder ends its stream to let go).
    OSStatus completeFrames()
    {
        if (pending.empty())
            return noErr;
        if (avcodec_send_frame(context, nullptr) < 0)
            return codecErr;
        OSStatus err = drain();
        if (OSStatus reopened = openEncoder())
            return reopened;
        return err;
    }

    // Where a source's 8-bit red, green and blue sit; false for a layout that has none.
    static bool rgbSource(const void* base, size_t rowBytes, AVPixelFormat from, platform::quicktime::RgbSource* source)
    {
        *source = platform::quicktime::RgbSource{static_cast<const uint8_t*>(base), rowBytes, 4, 0, 0, 0};
        switch (from) {
        case AV_PIX_FMT_BGRA: source->red = 2, source->green = 1, source->blue = 0; return true;
        case AV_PIX_FMT_RGBA: source->red = 0, source->green = 1, source->blue = 2; return true;
        case AV_PIX_FMT_ARGB: source->red = 1, source->green = 2, source->blue = 3; return true;
        case AV_PIX_FMT_RGB24: source->bytesPerPixel = 3, source->red = 0, source->green = 1, source->blue = 2; return true;
        default: return false;
        }
    }

    bool encodePng(const void* base, size_t rowBytes, AVPixelFormat from)
    {
        platform::quicktime::RgbSource source{};
        return rgbSource(base, rowBytes, from, &source) && png.encode(source, width, height, &pngFrame);
    }

    // Hands each packet the encoder has ready to the output callback.
    OSStatus drain()
    {
        for (;;) {
            int r = avcodec_receive_packet(context, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return noErr;
            if (r < 0)
                return codecErr;
            TimeValue64 displayTime = packet->pts, duration = 0;
            if (!pending.empty()) {
                std::tie(displayTime, duration) = pending.front();
                pending.pop_front();
            }
            ICMEncodedFrameRecord encoded{packet->data, uint32_t(packet->size), displayTime, duration,
                                          (packet->flags & AV_PKT_FLAG_KEY) ? 0u : uint32_t(mediaSampleNotSync),
                                          description};
            if (codec->type == FOUR_CHAR_CODE("avc1")) {
                lengthPrefixed.clear();
                for (auto const& u : nalUnits(packet->data, size_t(packet->size))) {
                    uint32_t n = uint32_t(u.second);
                    uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
                    lengthPrefixed.insert(lengthPrefixed.end(), len, len + 4);
                    lengthPrefixed.insert(lengthPrefixed.end(), u.first, u.first + u.second);
                }
                encoded.data = lengthPrefixed.data();
                encoded.size = uint32_t(lengthPrefixed.size());
            }
            if (output.encodedFrameOutputCallback)
                output.encodedFrameOutputCallback(output.encodedFrameOutputRefCon, this, noErr, &encoded, nullptr);
            av_packet_unref(packet);
        }
    }
};

OSStatus ICMCompressionSessionOptionsCreate(void*, ICMCompressionSessionOptionsRef* options)
{
    if (!options)
        return paramErr;
    *options = new ICMCompressionSessionOptionsRecord;
    return noErr;
}

void ICMCompressionSessionOptionsRelease(ICMCompressionSessionOptionsRef options) { delete options; }

OSStatus ICMCompressionSessionOptionsSetAllowTemporalCompression(ICMCompressionSessionOptionsRef o, bool allow)
{
    if (!o)
        return paramErr;
    o->allowTemporal = allow;
    return noErr;
}

OSStatus ICMCompressionSessionOptionsSetAllowFrameReordering(ICMCompressionSessionOptionsRef o, bool allow)
{
    if (!o)
        return paramErr;
    o->allowReordering = allow; // kept; the sessions here never reorder
    return noErr;
}

OSStatus ICMCompressionSessionOptionsSetMaxKeyFrameInterval(ICMCompressionSessionOptionsRef o, int32_t interval)
{
    if (!o || interval < 0)
        return paramErr;
    o->maxKeyFrameInterval = interval;
    return noErr;
}

OSStatus ICMCompressionSessionOptionsSetAllowFrameTimeChanges(ICMCompressionSessionOptionsRef o, bool allow)
{
    if (!o)
        return paramErr;
    o->allowFrameTimeChanges = allow;
    return noErr;
}

OSStatus ICMCompressionSessionOptionsSetDurationsNeeded(ICMCompressionSessionOptionsRef o, bool needed)
{
    if (!o)
        return paramErr;
    o->durationsNeeded = needed;
    return noErr;
}

OSStatus ICMCompressionSessionOptionsSetProperty(ICMCompressionSessionOptionsRef o, OSType propClass, OSType propID,
                                                 uint32_t size, const void* value)
{
    if (!o || !value || propClass != kQTPropertyClass_ICMCompressionSessionOptions)
        return paramErr;
    auto read32 = [&](int32_t& out) {
        if (size != 4)
            return OSStatus(paramErr);
        std::memcpy(&out, value, 4);
        return OSStatus(noErr);
    };
    int32_t v = 0;
    switch (propID) {
    case kICMCompressionSessionOptionsPropertyID_Quality:
        if (OSStatus err = read32(v))
            return err;
        o->quality = CodecQ(v);
        return noErr;
    case kICMCompressionSessionOptionsPropertyID_AverageDataRate:
        if (OSStatus err = read32(v))
            return err;
        o->averageDataRate = v;
        return noErr;
    case kICMCompressionSessionOptionsPropertyID_Depth:
        if (OSStatus err = read32(v))
            return err;
        o->depth = v;
        return noErr;
    case kICMCompressionSessionOptionsPropertyID_AllowAsyncCompletion:
        if (size != 1)
            return paramErr;
        o->allowAsync = *static_cast<const uint8_t*>(value) != 0;
        return noErr;
    case kICMCompressionSessionOptionsPropertyID_CompressorComponent:
        // Only the built-in compressors exist; the codec type picks one.
        return size == sizeof(ComponentInstance) ? OSStatus(noErr) : OSStatus(paramErr);
    default:
        return paramErr;
    }
}

std::vector<CodecType> ICMCompressorCodecTypes()
{
    std::vector<CodecType> types;
    for (auto const& c : kCodecs)
        if (avcodec_find_encoder_by_name(c.encoder))
            types.push_back(c.type);
    return types;
}

OSStatus ICMCompressionSessionCreate(void*, int32_t width, int32_t height, CodecType codecType, TimeScale timeScale,
                                     ICMCompressionSessionOptionsRef options, void*,
                                     const ICMEncodedFrameOutputRecord* output, ICMCompressionSessionRef* sessionOut)
{
    if (!sessionOut || width <= 0 || height <= 0 || width > 32767 || height > 32767 || timeScale <= 0)
        return paramErr;
    *sessionOut = nullptr;
    const CodecChoice* codec = findCodec(codecType);
    if (!codec)
        return noCodecErr;
    // The encoders' banners and statistics would drown the framework's lines.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    auto session = std::make_unique<ICMCompressionSessionRecord>();
    session->codec = codec;
    session->width = width;
    session->height = height;
    session->timeScale = timeScale;
    if (options)
        session->options = *options;
    if (output)
        session->output = *output;
    session->packet = av_packet_alloc();
    if (!session->packet)
        return memFullErr;
    if (OSStatus err = session->openEncoder())
        return err;
    if (OSStatus err = session->makeDescription())
        return err;
    *sessionOut = session.release();
    return noErr;
}

void ICMCompressionSessionRelease(ICMCompressionSessionRef session) { delete session; }

OSStatus ICMCompressionSessionGetImageDescription(ICMCompressionSessionRef session, ImageDescriptionHandle* desc)
{
    if (!session || !desc)
        return paramErr;
    *desc = session->description;
    return noErr;
}

OSStatus ICMCompressionFrameOptionsCreate(void*, ICMCompressionSessionRef session, ICMCompressionFrameOptionsRef* o)
{
    if (!session || !o)
        return paramErr;
    *o = new OpaqueICMCompressionFrameOptions;
    return noErr;
}

OSStatus ICMCompressionFrameOptionsSetForceKeyFrame(ICMCompressionFrameOptionsRef o, bool force)
{
    if (!o)
        return paramErr;
    o->forceKeyFrame = force;
    return noErr;
}

ICMCompressionFrameOptionsRef ICMCompressionFrameOptionsRetain(ICMCompressionFrameOptionsRef o)
{
    if (o)
        o->references.fetch_add(1);
    return o;
}

void ICMCompressionFrameOptionsRelease(ICMCompressionFrameOptionsRef o)
{
    if (o && o->references.fetch_sub(1) == 1)
        delete o;
}

OSStatus ICMCompressionSessionEncodePixels(ICMCompressionSessionRef s, const void* base, size_t rowBytes,
                                           OSType pixelFormat, int32_t width, int32_t height, TimeValue64 displayTime,
                                           TimeValue64 duration, ICMValidTimeFlags validFlags,
                                           ICMCompressionFrameOptionsRef frameOptions,
                                           const ICMSourceTrackingCallbackRecord* tracking, void* sourceFrameRefCon)
{
    AVPixelFormat from = sourceFormat(pixelFormat);
    if (!s || !base || from == AV_PIX_FMT_NONE || width <= 0 || height <= 0
        || rowBytes < size_t(width) * size_t(av_get_bits_per_pixel(av_pix_fmt_desc_get(from)) / 8)
        || !(validFlags & kICMValidTime_DisplayTimeStampIsValid))
        return paramErr;
    if (!(validFlags & kICMValidTime_DisplayDurationIsValid))
        duration = 0;
    std::lock_guard<std::mutex> g(s->lock);
    bool forceKey = frameOptions && frameOptions->forceKeyFrame;
    // The Animation encoder decides key frames by itself: a fresh encoder
    // starts with one.
    if (forceKey && s->isAnimation() && s->framesEncoded > 0) {
        if (OSStatus err = s->openEncoder())
            return err;
    }
    auto track = [&](ICMSourceTrackingFlags what) {
        if (tracking && tracking->sourceTrackingCallback)
            tracking->sourceTrackingCallback(tracking->sourceTrackingRefCon,
                                             kICMSourceTracking_LastCall | kICMSourceTracking_ReleasedPixelBuffer
                                                 | what,
                                             sourceFrameRefCon, nullptr);
    };
    // A frame coded here rather than by a libavcodec encoder, out at once.
    auto deliver = [&](std::vector<uint8_t> const& data, MediaSampleFlags flags) {
        ++s->framesEncoded;
        ICMEncodedFrameRecord encoded{data.data(), uint32_t(data.size()), displayTime, duration, flags,
                                      s->description};
        if (s->output.encodedFrameOutputCallback)
            s->output.encodedFrameOutputCallback(s->output.encodedFrameOutputRefCon, s, noErr, &encoded, nullptr);
        track(kICMSourceTracking_FrameWasEncoded);
        return noErr;
    };
    const bool sessionSize = width == s->width && height == s->height;
    if (s->codec->type == FOUR_CHAR_CODE("raw ") && sessionSize && (from == AV_PIX_FMT_BGRA || from == AV_PIX_FMT_ARGB)) {
        s->shuffleToARGB(base, rowBytes, from);
        return deliver(s->rawFrame, 0);
    }
    if (s->codec->type == FOUR_CHAR_CODE("png ") && sessionSize && s->encodePng(base, rowBytes, from))
        return deliver(s->pngFrame, 0);
    if (s->isAnimation()) {
        if (!sessionSize && tracking && tracking->sourceTrackingCallback) // rescaled: said as below
            tracking->sourceTrackingCallback(tracking->sourceTrackingRefCon, kICMSourceTracking_CopiedPixelBuffer,
                                             sourceFrameRefCon, nullptr);
        bool key = false;
        if (!s->encodeAnimation(base, rowBytes, from, width, height, &key)) {
            track(kICMSourceTracking_FrameWasDropped);
            return codecErr;
        }
        return deliver(s->animationFrame, key ? 0u : uint32_t(mediaSampleNotSync));
    }
    if (!s->convert(base, rowBytes, from, width, height))
        return codecErr;
    // The caller's pixels could not be encoded as they stand: another size
    // than the session's (rescaled), or a layout the codecs that read them
    // directly do not take (converted). Said at once, as a copy is made, so
    // that a capture area the encoder silently rescales does not go unseen.
    const bool copied = width != s->width || height != s->height || s->codec->type == FOUR_CHAR_CODE("raw ")
        || s->codec->type == FOUR_CHAR_CODE("png ");
    if (copied && tracking && tracking->sourceTrackingCallback)
        tracking->sourceTrackingCallback(tracking->sourceTrackingRefCon, kICMSourceTracking_CopiedPixelBuffer,
                                         sourceFrameRefCon, nullptr);
    s->frame->pts = displayTime;
    s->frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(s->context, s->frame) < 0)
        return codecErr;
    ++s->framesEncoded;
    s->pending.emplace_back(displayTime, duration);
    OSStatus err = s->drain();
    track(err ? kICMSourceTracking_FrameWasDropped : kICMSourceTracking_FrameWasEncoded);
    return err;
}

OSStatus ICMCompressionSessionCompleteFrames(ICMCompressionSessionRef session, bool, TimeValue64, TimeValue64)
{
    if (!session)
        return paramErr;
    std::lock_guard<std::mutex> g(session->lock);
    return session->completeFrames();
}

TimeValue64 ICMEncodedFrameGetDisplayTimeStamp(ICMEncodedFrameRef f) { return f ? f->displayTime : 0; }
TimeValue64 ICMEncodedFrameGetDisplayDuration(ICMEncodedFrameRef f) { return f ? f->displayDuration : 0; }
TimeValue64 ICMEncodedFrameGetDecodeDuration(ICMEncodedFrameRef f) { return f ? f->displayDuration : 0; }
TimeValue64 ICMEncodedFrameGetDisplayOffset(ICMEncodedFrameRef) { return 0; }
uint32_t ICMEncodedFrameGetDataSize(ICMEncodedFrameRef f) { return f ? f->size : 0; }
const uint8_t* ICMEncodedFrameGetDataPtr(ICMEncodedFrameRef f) { return f ? f->data : nullptr; }
MediaSampleFlags ICMEncodedFrameGetMediaSampleFlags(ICMEncodedFrameRef f) { return f ? f->flags : 0; }

OSStatus ICMEncodedFrameGetImageDescription(ICMEncodedFrameRef f, ImageDescriptionHandle* desc)
{
    if (!f || !desc)
        return paramErr;
    *desc = f->description;
    return noErr;
}

OSErr AddMediaSampleFromEncodedFrame(Media media, ICMEncodedFrameRef f, TimeValue64* decodeTimeOut)
{
    if (!f)
        return paramErr;
    return AddMediaSample2(media, f->data, f->size, f->displayDuration, 0,
                           reinterpret_cast<SampleDescriptionHandle>(f->description), 1, f->flags, decodeTimeOut);
}

OSErr OpenADefaultComponent(OSType type, OSType subType, ComponentInstance* ci)
{
    if (!ci)
        return paramErr;
    *ci = nullptr;
    if (type == FOUR_CHAR_CODE("scdi") && (subType == FOUR_CHAR_CODE("imag") || subType == FOUR_CHAR_CODE("audi"))) {
        *ci = new ComponentInstanceRecord;
        (*ci)->type = type;
        (*ci)->subType = subType;
        return noErr;
    }
    return couldntGetRequiredComponent;
}

OSErr CloseComponent(ComponentInstance ci)
{
    if (!ci)
        return paramErr;
    delete ci;
    return noErr;
}

ComponentResult SCSetInfo(ComponentInstance ci, OSType infoType, void* info)
{
    if (!ci || !info)
        return paramErr;
    switch (infoType) {
    case scSpatialSettingsType: ci->spatial = *static_cast<SCSpatialSettings*>(info); return noErr;
    case scTemporalSettingsType: ci->temporal = *static_cast<SCTemporalSettings*>(info); return noErr;
    case scDataRateSettingsType: ci->dataRate = *static_cast<SCDataRateSettings*>(info); return noErr;
    case scPreferenceFlagsType: std::memcpy(&ci->preferences, info, 4); return noErr;
    default: return paramErr;
    }
}

ComponentResult SCGetInfo(ComponentInstance ci, OSType infoType, void* info)
{
    if (!ci || !info)
        return paramErr;
    switch (infoType) {
    case scSpatialSettingsType: *static_cast<SCSpatialSettings*>(info) = ci->spatial; return noErr;
    case scTemporalSettingsType: *static_cast<SCTemporalSettings*>(info) = ci->temporal; return noErr;
    case scDataRateSettingsType: *static_cast<SCDataRateSettings*>(info) = ci->dataRate; return noErr;
    case scPreferenceFlagsType: std::memcpy(info, &ci->preferences, 4); return noErr;
    default: return paramErr;
    }
}

ComponentResult SCRequestSequenceSettings(ComponentInstance ci) { return ci ? ComponentResult(userCanceledErr) : ComponentResult(paramErr); }
ComponentResult SCRequestImageSettings(ComponentInstance ci) { return ci ? ComponentResult(userCanceledErr) : ComponentResult(paramErr); }

namespace {
constexpr uint32_t kSettingsMagic = FOUR_CHAR_CODE("zscs");
constexpr size_t kSettingsSize = 4 + 4 * 11;
} // namespace

ComponentResult SCGetSettingsAsAtomContainer(ComponentInstance ci, QTAtomContainer* settings)
{
    if (!ci || !settings)
        return paramErr;
    if (ci->subType == FOUR_CHAR_CODE("audi")) {
        // Sound settings: the output stream format.
        Handle h = NewHandle(4 + 40);
        if (!h)
            return memFullErr;
        std::memcpy(*h, "zsca", 4);
        std::memcpy(*h + 4, ci->soundOutput.data(), 40);
        *settings = h;
        return noErr;
    }
    platform::quicktime::ByteWriter w;
    w.fourcc(kSettingsMagic);
    w.fourcc(ci->spatial.codecType);
    w.i32(ci->spatial.depth);
    w.u32(ci->spatial.spatialQuality);
    w.u32(ci->temporal.temporalQuality);
    w.i32(ci->temporal.frameRate);
    w.i32(ci->temporal.keyFrameRate);
    w.i32(ci->dataRate.dataRate);
    w.i32(ci->dataRate.frameDuration);
    w.u32(ci->dataRate.minSpatialQuality);
    w.u32(ci->dataRate.minTemporalQuality);
    w.i32(ci->preferences);
    Handle h = NewHandle(int64_t(w.size()));
    if (!h)
        return memFullErr;
    std::memcpy(*h, w.data().data(), w.size());
    *settings = h;
    return noErr;
}

ComponentResult SCSetSettingsFromAtomContainer(ComponentInstance ci, QTAtomContainer settings)
{
    if (ci && settings && ci->subType == FOUR_CHAR_CODE("audi")) {
        if (GetHandleSize(settings) != 44 || std::memcmp(*settings, "zsca", 4) != 0)
            return paramErr;
        ci->soundOutput.assign(*settings + 4, *settings + 44);
        return noErr;
    }
    if (!ci || !settings || GetHandleSize(settings) != int64_t(kSettingsSize))
        return paramErr;
    auto p = reinterpret_cast<const uint8_t*>(*settings);
    if (platform::quicktime::readU32(p) != kSettingsMagic)
        return paramErr;
    auto at = [&](int i) { return platform::quicktime::readU32(p + 4 + 4 * i); };
    ci->spatial.codecType = at(0);
    ci->spatial.depth = int16_t(at(1));
    ci->spatial.spatialQuality = at(2);
    ci->temporal.temporalQuality = at(3);
    ci->temporal.frameRate = Fixed(at(4));
    ci->temporal.keyFrameRate = int32_t(at(5));
    ci->dataRate.dataRate = int32_t(at(6));
    ci->dataRate.frameDuration = int32_t(at(7));
    ci->dataRate.minSpatialQuality = at(8);
    ci->dataRate.minTemporalQuality = at(9);
    ci->preferences = int32_t(at(10));
    return noErr;
}

ComponentResult SCCopyCompressionSessionOptions(ComponentInstance ci, ICMCompressionSessionOptionsRef* options)
{
    if (!ci || !options)
        return paramErr;
    auto* o = new ICMCompressionSessionOptionsRecord;
    o->allowTemporal = ci->temporal.temporalQuality != 0 || ci->temporal.keyFrameRate != 0;
    o->maxKeyFrameInterval = ci->temporal.keyFrameRate;
    o->quality = ci->spatial.spatialQuality;
    o->averageDataRate = ci->dataRate.dataRate;
    o->depth = ci->spatial.depth;
    o->durationsNeeded = true;
    *options = o;
    return noErr;
}

ComponentResult QTSetComponentProperty(ComponentInstance ci, OSType propClass, OSType propID, uint32_t size,
                                       const void* value)
{
    if (!ci || !value || propClass != FOUR_CHAR_CODE("scda"))
        return paramErr;
    auto bytes = static_cast<const uint8_t*>(value);
    switch (propID) {
    case FOUR_CHAR_CODE("isbd"):
    case FOUR_CHAR_CODE("osbd"):
        if (size != 40)
            return paramErr;
        (propID == FOUR_CHAR_CODE("isbd") ? ci->soundInput : ci->soundOutput).assign(bytes, bytes + 40);
        return noErr;
    case FOUR_CHAR_CODE("icly"): ci->soundInputLayout.assign(bytes, bytes + size); return noErr;
    default: return paramErr;
    }
}

ComponentResult QTGetComponentProperty(ComponentInstance ci, OSType propClass, OSType propID, uint32_t size,
                                       void* value, uint32_t* sizeUsed)
{
    if (!ci || !value || propClass != FOUR_CHAR_CODE("scda"))
        return paramErr;
    if (propID == FOUR_CHAR_CODE("kuki")) {
        AudioConverterRef converter = nullptr;
        if (OSStatus err = platform::quicktime::soundConverterOf(ci, &converter))
            return err;
        uint32_t used = size;
        OSStatus err = AudioConverterGetProperty(converter, kAudioConverterCompressionMagicCookie, &used, value);
        if (err == noErr && sizeUsed)
            *sizeUsed = used;
        return err;
    }
    std::vector<uint8_t> const* v = propID == FOUR_CHAR_CODE("isbd") ? &ci->soundInput
        : propID == FOUR_CHAR_CODE("osbd")                           ? &ci->soundOutput
        : propID == FOUR_CHAR_CODE("icly")                           ? &ci->soundInputLayout
                                                                     : nullptr;
    if (!v || size < v->size())
        return paramErr;
    std::memcpy(value, v->data(), v->size());
    if (sizeUsed)
        *sizeUsed = uint32_t(v->size());
    return noErr;
}
