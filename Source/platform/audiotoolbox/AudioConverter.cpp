// Audio converters over libavcodec's AAC and Apple Lossless encoders.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audiotoolbox/AudioToolbox.h"

namespace {

constexpr OSStatus kParamErr = -50;

std::mutex g_disabledLock;
std::set<AudioFormatID> g_disabled;

bool disabled(AudioFormatID format)
{
    std::lock_guard<std::mutex> g(g_disabledLock);
    return g_disabled.count(format) != 0;
}

bool isSupportedInput(AudioStreamBasicDescription const& in)
{
    if (in.mFormatID != kAudioFormatLinearPCM || (in.mFormatFlags & kAudioFormatFlagIsNonInterleaved)
        || in.mChannelsPerFrame == 0 || in.mSampleRate <= 0 || in.mBytesPerFrame != in.mChannelsPerFrame * in.mBitsPerChannel / 8)
        return false;
    if (in.mFormatFlags & kAudioFormatFlagIsFloat)
        return in.mBitsPerChannel == 32;
    return (in.mFormatFlags & kAudioFormatFlagIsSignedInteger) && (in.mBitsPerChannel == 16 || in.mBitsPerChannel == 32);
}

// Completes a requested format the way format information does.
OSStatus completeFormat(AudioStreamBasicDescription& f)
{
    switch (f.mFormatID) {
    case kAudioFormatMPEG4AAC:
        f.mFramesPerPacket = 1024;
        f.mBytesPerPacket = f.mBytesPerFrame = f.mBitsPerChannel = 0;
        f.mFormatFlags = 2; // AAC low complexity
        return 0;
    case kAudioFormatMPEG4AAC_LD:
        f.mFramesPerPacket = 512;
        f.mBytesPerPacket = f.mBytesPerFrame = f.mBitsPerChannel = 0;
        f.mFormatFlags = 23;
        return 0;
    case kAudioFormatAppleLossless:
        f.mFramesPerPacket = 4096;
        f.mBytesPerPacket = f.mBytesPerFrame = f.mBitsPerChannel = 0;
        if (!f.mFormatFlags)
            f.mFormatFlags = 1; // from 16-bit source data
        return 0;
    case kAudioFormatLinearPCM:
        if (!f.mChannelsPerFrame || !f.mBitsPerChannel)
            return kAudioFormatUnsupportedDataFormatError;
        f.mFramesPerPacket = 1;
        f.mBytesPerFrame = f.mBytesPerPacket = f.mChannelsPerFrame * ((f.mBitsPerChannel + 7) / 8);
        return 0;
    default:
        return kAudioFormatUnsupportedDataFormatError;
    }
}

} // namespace

struct OpaqueAudioConverter {
    AudioStreamBasicDescription input{};
    AudioStreamBasicDescription output{};
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> held;          // input bytes short of a whole encoder frame
    std::deque<std::vector<uint8_t>> ready; // encoded packets not yet handed out
    std::vector<uint8_t> cookie;
    int32_t quality = 64;
    int32_t bitRate = 0;
    bool started = false;

    ~OpaqueAudioConverter()
    {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    OSStatus open()
    {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        bool aac = output.mFormatID == kAudioFormatMPEG4AAC;
        const AVCodec* codec = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_ALAC);
        if (!codec)
            return kAudioConverterErr_FormatNotSupported;
        context = avcodec_alloc_context3(codec);
        if (!context)
            return kParamErr;
        int channels = int(output.mChannelsPerFrame);
        av_channel_layout_default(&context->ch_layout, channels);
        context->sample_rate = int(output.mSampleRate);
        context->time_base = AVRational{1, context->sample_rate};
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (aac) {
            context->sample_fmt = AV_SAMPLE_FMT_FLTP;
            context->profile = FF_PROFILE_AAC_LOW;
            context->bit_rate = bitRate > 0 ? bitRate : int64_t(channels) * (48000 + int64_t(quality) * 500);
        } else {
            bool wide = !(input.mFormatFlags & kAudioFormatFlagIsFloat) && input.mBitsPerChannel == 32;
            context->sample_fmt = wide ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P;
            context->bits_per_raw_sample = wide ? 24 : 16;
        }
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            return kAudioConverterErr_FormatNotSupported;
        }
        output.mFramesPerPacket = uint32_t(context->frame_size);
        frame = av_frame_alloc();
        if (!frame)
            return kParamErr;
        frame->format = context->sample_fmt;
        frame->nb_samples = context->frame_size;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->sample_rate = context->sample_rate;
        if (av_frame_get_buffer(frame, 0) < 0)
            return kParamErr;
        makeCookie(aac);
        return 0;
    }

    // AAC: an MPEG-4 elementary stream descriptor around the audio specific
    // configuration. Apple Lossless: the encoder's 'alac' atom.
    void makeCookie(bool aac)
    {
        std::vector<uint8_t> config(context->extradata, context->extradata + context->extradata_size);
        if (!aac) {
            cookie = config;
            return;
        }
        auto descriptor = [](uint8_t tag, std::vector<uint8_t> const& body) {
            std::vector<uint8_t> d{tag, uint8_t(0x80 | ((body.size() >> 21) & 0x7F)),
                                   uint8_t(0x80 | ((body.size() >> 14) & 0x7F)),
                                   uint8_t(0x80 | ((body.size() >> 7) & 0x7F)), uint8_t(body.size() & 0x7F)};
            d.insert(d.end(), body.begin(), body.end());
            return d;
        };
        uint32_t rate = uint32_t(context->bit_rate);
        std::vector<uint8_t> decoderConfig{0x40, 0x15, 0x00, 0x18, 0x00, // AAC audio, 6144-byte buffer
                                           uint8_t(rate >> 24), uint8_t(rate >> 16), uint8_t(rate >> 8), uint8_t(rate),
                                           uint8_t(rate >> 24), uint8_t(rate >> 16), uint8_t(rate >> 8), uint8_t(rate)};
        auto specific = descriptor(0x05, config);
        decoderConfig.insert(decoderConfig.end(), specific.begin(), specific.end());
        std::vector<uint8_t> es{0x00, 0x00, 0x00}; // ES id 0, no flags
        auto dc = descriptor(0x04, decoderConfig);
        es.insert(es.end(), dc.begin(), dc.end());
        auto sl = descriptor(0x06, {0x02});
        es.insert(es.end(), sl.begin(), sl.end());
        cookie = descriptor(0x03, es);
    }

    // One input sample of channel c in frame f, as a float in -1..1.
    float sampleAt(const uint8_t* frameBytes, uint32_t c) const
    {
        const uint8_t* p = frameBytes + c * (input.mBitsPerChannel / 8);
        bool swap = input.mFormatFlags & kAudioFormatFlagIsBigEndian;
        uint8_t b[4];
        std::memcpy(b, p, input.mBitsPerChannel / 8);
        if (swap)
            std::reverse(b, b + input.mBitsPerChannel / 8);
        if (input.mFormatFlags & kAudioFormatFlagIsFloat) {
            float v;
            std::memcpy(&v, b, 4);
            return v;
        }
        if (input.mBitsPerChannel == 16) {
            int16_t v;
            std::memcpy(&v, b, 2);
            return float(v) / 32768.0f;
        }
        int32_t v;
        std::memcpy(&v, b, 4);
        return float(double(v) / 2147483648.0);
    }

    int32_t intSampleAt(const uint8_t* frameBytes, uint32_t c) const
    {
        if (!(input.mFormatFlags & kAudioFormatFlagIsFloat) && input.mBitsPerChannel == 32) {
            int32_t v;
            std::memcpy(&v, frameBytes + c * 4, 4);
            return v >> 8; // 24 significant bits
        }
        if (!(input.mFormatFlags & kAudioFormatFlagIsFloat)) {
            int16_t v;
            std::memcpy(&v, frameBytes + c * 2, 2);
            return v;
        }
        float f = sampleAt(frameBytes, c);
        long v = std::lrint(double(f) * 32768.0);
        return int32_t(std::clamp(v, -32768L, 32767L));
    }

    // Fills the encoder's frame from one frame's worth of held input.
    void fillFrame(const uint8_t* bytes)
    {
        av_frame_make_writable(frame);
        uint32_t inChannels = input.mChannelsPerFrame;
        uint32_t outChannels = output.mChannelsPerFrame;
        for (int i = 0; i < frame->nb_samples; ++i) {
            const uint8_t* f = bytes + size_t(i) * input.mBytesPerFrame;
            for (uint32_t c = 0; c < outChannels; ++c) {
                if (context->sample_fmt == AV_SAMPLE_FMT_FLTP) {
                    float v = 0;
                    if (outChannels == inChannels) {
                        v = sampleAt(f, c);
                    } else { // more input channels than the output keeps: their mean
                        for (uint32_t k = 0; k < inChannels; ++k)
                            v += sampleAt(f, k);
                        v /= float(inChannels);
                    }
                    reinterpret_cast<float*>(frame->data[c])[i] = v;
                } else {
                    int64_t v = 0;
                    if (outChannels == inChannels) {
                        v = intSampleAt(f, c);
                    } else {
                        for (uint32_t k = 0; k < inChannels; ++k)
                            v += intSampleAt(f, k);
                        v /= int64_t(inChannels);
                    }
                    if (context->sample_fmt == AV_SAMPLE_FMT_S16P)
                        reinterpret_cast<int16_t*>(frame->data[c])[i] = int16_t(v);
                    else
                        reinterpret_cast<int32_t*>(frame->data[c])[i] = int32_t(v) * 256;
                }
            }
        }
    }

    OSStatus encodeHeld()
    {
        size_t frameBytes = size_t(context->frame_size) * input.mBytesPerFrame;
        size_t at = 0;
        for (; held.size() - at >= frameBytes; at += frameBytes) {
            fillFrame(held.data() + at);
            if (avcodec_send_frame(context, frame) < 0)
                return kAudioCodecIllegalOperationError;
            started = true;
            while (avcodec_receive_packet(context, packet) == 0) {
                ready.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        }
        held.erase(held.begin(), held.begin() + std::ptrdiff_t(at));
        return 0;
    }
};

namespace platform::audiotoolbox {

void setAudioFormatDisabled(AudioFormatID format, bool off)
{
    std::lock_guard<std::mutex> g(g_disabledLock);
    if (off)
        g_disabled.insert(format);
    else
        g_disabled.erase(format);
}

} // namespace platform::audiotoolbox

OSStatus AudioFormatGetPropertyInfo(AudioFormatPropertyID id, uint32_t, const void*, uint32_t* size)
{
    if (!size)
        return kParamErr;
    if (id == kAudioFormatProperty_FormatInfo) {
        *size = sizeof(AudioStreamBasicDescription);
        return 0;
    }
    if (id == kAudioFormatProperty_ChannelLayoutForTag || id == kAudioFormatProperty_ChannelLayoutForBitmap) {
        *size = 12 + 20 * 8;
        return 0;
    }
    return kAudioFormatUnsupportedPropertyError;
}

OSStatus AudioFormatGetProperty(AudioFormatPropertyID id, uint32_t specifierSize, const void* specifier,
                                uint32_t* ioSize, void* out)
{
    if (!ioSize || !out)
        return kParamErr;
    if (id == kAudioFormatProperty_FormatInfo) {
        if (*ioSize != sizeof(AudioStreamBasicDescription))
            return kAudioFormatBadPropertySizeError;
        return completeFormat(*static_cast<AudioStreamBasicDescription*>(out));
    }
    if (id == kAudioFormatProperty_ChannelLayoutForTag || id == kAudioFormatProperty_ChannelLayoutForBitmap) {
        if (!specifier || specifierSize != 4)
            return kParamErr;
        uint32_t key;
        std::memcpy(&key, specifier, 4);
        uint32_t channels = id == kAudioFormatProperty_ChannelLayoutForTag ? (key & 0xFFFF)
                                                                           : uint32_t(__builtin_popcount(key));
        uint32_t need = 12 + 20 * channels;
        if (*ioSize < need)
            return kAudioFormatBadPropertySizeError;
        std::memset(out, 0, need);
        auto* layout = static_cast<AudioChannelLayout*>(out);
        layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        layout->mNumberChannelDescriptions = channels;
        for (uint32_t c = 0; c < channels; ++c)
            layout->mChannelDescriptions[c].mChannelLabel = channels == 1 ? kAudioChannelLabel_Mono : c + 1;
        *ioSize = need;
        return 0;
    }
    return kAudioFormatUnsupportedPropertyError;
}

OSStatus AudioConverterNew(const AudioStreamBasicDescription* in, const AudioStreamBasicDescription* out,
                           AudioConverterRef* converter)
{
    if (!in || !out || !converter)
        return kParamErr;
    *converter = nullptr;
    if (!isSupportedInput(*in))
        return kAudioConverterErr_FormatNotSupported;
    // The encoders' statistics would drown the framework's own lines.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    if ((out->mFormatID != kAudioFormatMPEG4AAC && out->mFormatID != kAudioFormatAppleLossless)
        || disabled(out->mFormatID) || out->mChannelsPerFrame == 0 || out->mSampleRate != in->mSampleRate)
        return kAudioConverterErr_FormatNotSupported;
    auto* c = new OpaqueAudioConverter;
    c->input = *in;
    c->output = *out;
    c->packet = av_packet_alloc();
    OSStatus err = c->packet ? c->open() : kParamErr;
    if (err) {
        delete c;
        return err;
    }
    *converter = c;
    return 0;
}

OSStatus AudioConverterDispose(AudioConverterRef converter)
{
    delete converter;
    return 0;
}

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef c, AudioConverterPropertyID id, uint32_t* size,
                                       bool* writable)
{
    if (!c)
        return kParamErr;
    uint32_t n = 0;
    bool w = false;
    switch (id) {
    case kAudioConverterCurrentOutputStreamDescription:
    case kAudioConverterCurrentInputStreamDescription: n = 40; break;
    case kAudioConverterCompressionMagicCookie: n = uint32_t(c->cookie.size()); break;
    case kAudioConverterPropertyMaximumOutputPacketSize: n = 4; break;
    case kAudioConverterCodecQuality:
    case kAudioConverterEncodeBitRate:
        n = 4;
        w = true;
        break;
    default: return kAudioConverterErr_PropertyNotSupported;
    }
    if (size)
        *size = n;
    if (writable)
        *writable = w;
    return 0;
}

OSStatus AudioConverterGetProperty(AudioConverterRef c, AudioConverterPropertyID id, uint32_t* ioSize, void* out)
{
    if (!c || !ioSize || !out)
        return kParamErr;
    auto put = [&](const void* value, uint32_t size) {
        if (*ioSize < size)
            return OSStatus(kAudioConverterErr_BadPropertySizeError);
        std::memcpy(out, value, size);
        *ioSize = size;
        return OSStatus(0);
    };
    switch (id) {
    case kAudioConverterCurrentOutputStreamDescription: return put(&c->output, 40);
    case kAudioConverterCurrentInputStreamDescription: return put(&c->input, 40);
    case kAudioConverterCompressionMagicCookie: return put(c->cookie.data(), uint32_t(c->cookie.size()));
    case kAudioConverterPropertyMaximumOutputPacketSize: {
        uint32_t max = c->output.mFormatID == kAudioFormatMPEG4AAC
            ? 768 * c->output.mChannelsPerFrame
            : c->output.mFramesPerPacket * c->output.mChannelsPerFrame * 4 + 64;
        return put(&max, 4);
    }
    case kAudioConverterCodecQuality: return put(&c->quality, 4);
    case kAudioConverterEncodeBitRate: {
        int32_t rate = int32_t(c->context->bit_rate);
        return put(&rate, 4);
    }
    default: return kAudioConverterErr_PropertyNotSupported;
    }
}

OSStatus AudioConverterSetProperty(AudioConverterRef c, AudioConverterPropertyID id, uint32_t size, const void* value)
{
    if (!c || !value)
        return kParamErr;
    if (id != kAudioConverterCodecQuality && id != kAudioConverterEncodeBitRate)
        return kAudioConverterErr_PropertyNotSupported;
    if (size != 4)
        return kAudioConverterErr_BadPropertySizeError;
    int32_t v;
    std::memcpy(&v, value, 4);
    if (id == kAudioConverterCodecQuality && (v < 0 || v > 127))
        return kParamErr;
    if (id == kAudioConverterEncodeBitRate && v < 0)
        return kParamErr;
    // The encoders take their settings when they open: only before the first packet.
    if (c->started)
        return kAudioCodecIllegalOperationError;
    (id == kAudioConverterCodecQuality ? c->quality : c->bitRate) = v;
    return c->open();
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef c, AudioConverterComplexInputDataProc proc, void* user,
                                         uint32_t* ioPackets, AudioBufferList* outData,
                                         AudioStreamPacketDescription* outDescriptions)
{
    if (!c || !proc || !ioPackets || !outData || outData->mNumberBuffers < 1)
        return kParamErr;
    uint32_t wanted = *ioPackets;
    uint32_t produced = 0;
    uint32_t capacity = outData->mBuffers[0].mDataByteSize;
    uint32_t used = 0;
    bool inputDone = false;
    while (produced < wanted) {
        if (!c->ready.empty()) {
            auto& p = c->ready.front();
            if (used + p.size() > capacity)
                break;
            std::memcpy(static_cast<uint8_t*>(outData->mBuffers[0].mData) + used, p.data(), p.size());
            if (outDescriptions)
                outDescriptions[produced] = AudioStreamPacketDescription{int64_t(used), 0, uint32_t(p.size())};
            used += uint32_t(p.size());
            ++produced;
            c->ready.pop_front();
            continue;
        }
        if (inputDone)
            break;
        uint32_t heldFrames = uint32_t(c->held.size() / c->input.mBytesPerFrame);
        uint32_t ask = c->output.mFramesPerPacket > heldFrames ? c->output.mFramesPerPacket - heldFrames : 1;
        AudioBufferList in{1, {{c->input.mChannelsPerFrame, 0, nullptr}}};
        OSStatus err = proc(c, &ask, &in, nullptr, user);
        if (err)
            return err;
        if (ask == 0 || !in.mBuffers[0].mData || in.mBuffers[0].mDataByteSize == 0) {
            inputDone = true;
            continue;
        }
        auto bytes = static_cast<const uint8_t*>(in.mBuffers[0].mData);
        c->held.insert(c->held.end(), bytes, bytes + in.mBuffers[0].mDataByteSize);
        if (OSStatus e = c->encodeHeld())
            return e;
    }
    outData->mBuffers[0].mDataByteSize = used;
    *ioPackets = produced;
    return 0;
}
