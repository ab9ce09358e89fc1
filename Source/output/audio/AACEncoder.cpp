#include "output/audio/AACEncoder.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/audio/DataDivider.h"

namespace ZELCapture {
namespace {

[[noreturn]] void fail(const char* message, OSStatus err)
{
    throw std::runtime_error(std::string(message) + ":" + std::to_string(err));
}

struct InputContext {
    AACEncoderImpl* impl;
    unsigned char* data;
    unsigned int size;
    unsigned int position;
};

} // namespace

class AACEncoderImpl {
public:
    AudioConverterRef converter = nullptr;
    AudioStreamBasicDescription input{};
    AudioStreamBasicDescription output{};
    unsigned char* workBuffer = nullptr;
    AACEncoderOutput* out = nullptr;
    SoundDescription** description = nullptr;
    DataDivider divider{2048};

    ~AACEncoderImpl()
    {
        if (description)
            DisposeHandle(reinterpret_cast<Handle>(description));
        std::free(workBuffer);
        if (converter)
            AudioConverterDispose(converter);
    }

    SoundDescription** makeDescription() const
    {
        uint32_t size = 0;
        OSStatus err = AudioConverterGetPropertyInfo(converter, kAudioConverterCompressionMagicCookie, &size, nullptr);
        if (err)
            fail("AudioConverterGetProperty failed", err);
        std::vector<uint8_t> cookie(size);
        err = AudioConverterGetProperty(converter, kAudioConverterCompressionMagicCookie, &size, cookie.data());
        if (err)
            fail("AudioConverterGetProperty failed", err);
        SoundDescriptionHandle desc = nullptr;
        err = QTSoundDescriptionCreate(&output, nullptr, 0, cookie.data(), size, kQTSoundDescriptionKind_Movie_AnyVersion,
                                       &desc);
        if (err)
            fail("QTSoundDescriptionCreate failed", err);
        return desc;
    }

    static OSStatus inputProc(AudioConverterRef, uint32_t* packets, AudioBufferList* data,
                              AudioStreamPacketDescription**, void* user)
    {
        auto* ctx = static_cast<InputContext*>(user);
        unsigned int bytesPerPacket = ctx->impl->input.mBytesPerPacket;
        unsigned int left = ctx->size - ctx->position;
        unsigned int bytes = std::min(left, *packets * bytesPerPacket);
        bytes -= bytes % bytesPerPacket;
        // Nothing beyond the given bytes: a count of 0 says they are used up.
        *packets = bytes / bytesPerPacket;
        data->mNumberBuffers = 1;
        data->mBuffers[0].mNumberChannels = ctx->impl->input.mChannelsPerFrame;
        data->mBuffers[0].mDataByteSize = bytes;
        data->mBuffers[0].mData = bytes ? ctx->data + ctx->position : nullptr;
        ctx->position += bytes;
        return 0;
    }

    void encodeWhole(unsigned char* data, unsigned int n)
    {
        uint32_t packets = n / input.mBytesPerFrame / output.mFramesPerPacket;
        if (packets == 0)
            return;
        std::vector<AudioStreamPacketDescription> descriptions(packets);
        uint32_t maxSize = 0, size = 4;
        OSStatus err = AudioConverterGetProperty(converter, kAudioConverterPropertyMaximumOutputPacketSize, &size,
                                                 &maxSize);
        if (err)
            fail("AudioConverterGetProperty failed", err);
        std::vector<uint8_t> buffer(size_t(packets) * maxSize);
        InputContext ctx{this, data, n, 0};
        AudioBufferList list{1, {{output.mChannelsPerFrame, uint32_t(buffer.size()), buffer.data()}}};
        uint32_t produced = packets;
        err = AudioConverterFillComplexBuffer(converter, inputProc, &ctx, &produced, &list, descriptions.data());
        if (err)
            fail("AudioConverterFillComplexBuffer Failure", err);
        for (uint32_t i = 0; i < produced; ++i)
            if (out)
                out->aacOutput(buffer.data() + descriptions[i].mStartOffset, descriptions[i].mDataByteSize, output,
                               descriptions[i], description);
    }
};

AACEncoder::AACEncoder(AudioStreamBasicDescription const& input) : AACEncoder(input, kAudioFormatMPEG4AAC) {}

AACEncoder::AACEncoder(AudioStreamBasicDescription const& input, unsigned int format) : m_impl(new AACEncoderImpl)
{
    try {
        AudioStreamBasicDescription request{};
        request.mSampleRate = input.mSampleRate;
        request.mFormatID = format;
        request.mChannelsPerFrame = input.mChannelsPerFrame < 3 ? input.mChannelsPerFrame : 1;
        uint32_t size = sizeof request;
        OSStatus err = AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &request);
        if (err)
            fail("unable to create output asbd", err);
        err = AudioConverterNew(&input, &request, &m_impl->converter);
        if (err)
            fail("AudioConverterNew failed", err);
        m_impl->input = input;
        size = sizeof m_impl->output;
        err = AudioConverterGetProperty(m_impl->converter, kAudioConverterCurrentOutputStreamDescription, &size,
                                        &m_impl->output);
        if (err)
            fail("AudioConverterGetProperty failed", err);
        m_impl->workBuffer = static_cast<unsigned char*>(
            std::malloc(size_t(input.mBytesPerFrame) * m_impl->output.mFramesPerPacket + 1));
        m_impl->description = m_impl->makeDescription();
        m_impl->divider.setDesiredSize(m_impl->output.mFramesPerPacket * input.mBytesPerFrame);
    } catch (...) {
        delete m_impl;
        throw;
    }
}

AACEncoder::~AACEncoder() { delete m_impl; }

void AACEncoder::setEncoderOutput(AACEncoderOutput* output) { m_impl->out = output; }

void AACEncoder::encode(void* data, unsigned int size)
{
    void* chunk = nullptr;
    unsigned int chunkSize = 0;
    if (!m_impl->divider.filter(data, size, &chunk, &chunkSize)) {
        m_impl->encodeWhole(static_cast<unsigned char*>(data), size);
        return;
    }
    if (!chunk)
        return;
    struct Free {
        void* p;
        ~Free() { std::free(p); }
    } release{chunk};
    m_impl->encodeWhole(static_cast<unsigned char*>(chunk), chunkSize);
}

void AACEncoder::setQuality(int quality)
{
    int32_t q = quality;
    OSStatus err = AudioConverterSetProperty(m_impl->converter, kAudioConverterCodecQuality, 4, &q);
    if (err)
        fail("unable to set quality", err);
    // The converter reopened its encoder: the cookie may have changed.
    DisposeHandle(reinterpret_cast<Handle>(m_impl->description));
    m_impl->description = nullptr;
    m_impl->description = m_impl->makeDescription();
}

void AACEncoder::setBitRate(int bitsPerSecond)
{
    int32_t rate = bitsPerSecond;
    OSStatus err = AudioConverterSetProperty(m_impl->converter, kAudioConverterEncodeBitRate, 4, &rate);
    if (err)
        fail("unable to set bit rate", err);
    DisposeHandle(reinterpret_cast<Handle>(m_impl->description));
    m_impl->description = nullptr;
    m_impl->description = m_impl->makeDescription();
}

AudioStreamBasicDescription AACEncoder::outputASBD() const { return m_impl->output; }

SoundDescription** AACEncoder::createOutputSoundDesc() const { return m_impl->makeDescription(); }

void AACEncoder::flush() const {}

unsigned int AACEncoder::chunkSize() const { return m_impl->divider.desiredSize(); }

} // namespace ZELCapture
