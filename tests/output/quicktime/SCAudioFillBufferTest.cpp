// A sound track made from standard sound-compression settings, fed through
// the standard sound component's encoder (compressAndWriteWithSCAudioFillBuffer)
// and read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstring>

#include "QTTestMovie.h"
#include "output/quicktime/QTAudioTestSupport.h"
#include "output/quicktime/QTAudioTrack.h"
#include "support/MovieProbe.h"

using namespace qttest;

namespace {

constexpr unsigned kRate = 44100;

// Hands out a tone, as many frames as the encoder asks for, then nothing.
struct ToneSource {
    std::vector<float> samples;
    size_t frame = 0;
    int calls = 0;
    ComponentInstance seen = nullptr;

    static ComponentResult fill(ComponentInstance ci, uint32_t* ioPackets, AudioBufferList* data,
                                AudioStreamPacketDescription** descriptions, void* refCon)
    {
        auto* self = static_cast<ToneSource*>(refCon);
        ++self->calls;
        self->seen = ci;
        const size_t left = self->samples.size() / 2 - self->frame;
        const uint32_t n = uint32_t(std::min<size_t>(*ioPackets, left));
        data->mBuffers[0].mData = self->samples.data() + self->frame * 2;
        data->mBuffers[0].mDataByteSize = n * 8;
        if (descriptions)
            *descriptions = nullptr;
        *ioPackets = n;
        self->frame += n;
        return noErr;
    }
};

AudioStreamBasicDescription aacStereo()
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = kRate;
    f.mFormatID = kAudioFormatMPEG4AAC;
    f.mChannelsPerFrame = 2;
    return f;
}

// Standard sound-compression settings asking for `output`.
QTAtomContainer settingsFor(AudioStreamBasicDescription const& output, ComponentInstance* component)
{
    OpenADefaultComponent(FOUR_CHAR_CODE("scdi"), FOUR_CHAR_CODE("audi"), component);
    QTSetComponentProperty(*component, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("osbd"), sizeof output, &output);
    QTAtomContainer settings = nullptr;
    SCGetSettingsAsAtomContainer(*component, &settings);
    return settings;
}

TEST(SCAudioFillBuffer, AToneEncodedThroughTheStandardSoundComponentComesBackFromTheMovie)
{
    zeltest::TempDir dir;
    std::string path = dir.file("sound.mov");
    ToneSource source;
    source.samples = tone(1000, kRate, 0, kRate * 2); // 2 s
    size_t packetsWritten = 0;
    {
        WriterHolder w(path, false);
        ComponentInstance twin = nullptr; // same settings: its encoder states the cookie the track's packets need
        QTAtomContainer settings = settingsFor(aacStereo(), &twin);
        QTAudioTrack* track = w->createAudioTrack(settings);
        AudioStreamBasicDescription pcm{};
        SoundDescription** pcmDescription = floatDescription(2, kRate);
        QTSoundDescriptionGetProperty(pcmDescription, kQTPropertyClass_SoundDescription,
                                      kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof pcm, &pcm,
                                      nullptr);
        DisposeHandle(reinterpret_cast<Handle>(pcmDescription));
        ASSERT_EQ(noErr, track->setInputASBD(pcm));
        QTSetComponentProperty(twin, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("isbd"), sizeof pcm, &pcm);
        std::vector<uint8_t> cookie(256);
        uint32_t cookieSize = 0;
        ASSERT_EQ(noErr, QTGetComponentProperty(twin, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("kuki"),
                                                uint32_t(cookie.size()), cookie.data(), &cookieSize));
        AudioStreamBasicDescription aac{};
        QTGetComponentProperty(twin, FOUR_CHAR_CODE("scda"), FOUR_CHAR_CODE("osbd"), sizeof aac, &aac, nullptr);
        EXPECT_EQ(1024u, aac.mFramesPerPacket) << "the encoder completes the output format";
        SoundDescriptionHandle description = nullptr;
        ASSERT_EQ(noErr, QTSoundDescriptionCreate(&aac, nullptr, 0, cookie.data(), cookieSize,
                                                  kQTSoundDescriptionKind_Movie_AnyVersion, &description));

        w->start();
        std::vector<uint8_t> out(16 * 1536);
        AudioStreamPacketDescription packets[16];
        for (;;) {
            uint32_t count = 16;
            AudioBufferList list{1, {{2, uint32_t(out.size()), out.data()}}};
            ASSERT_EQ(noErr, track->compressAndWriteWithSCAudioFillBuffer(&ToneSource::fill, &source, &count, &list,
                                                                          packets));
            if (count == 0)
                break;
            EXPECT_EQ(int64_t(packetsWritten) * 1024, GetMediaDuration(track->media())) << "it writes nothing itself";
            for (uint32_t i = 0; i < count; ++i)
                track->writeSample(out.data() + packets[i].mStartOffset, packets[i].mDataByteSize, 1024, description,
                                   1, nullptr);
            packetsWritten += count;
        }
        EXPECT_GT(source.calls, 0);
        EXPECT_NE(nullptr, source.seen) << "the procedure is called with the track's component";
        EXPECT_NE(twin, source.seen);
        w.stop();
        DisposeHandle(reinterpret_cast<Handle>(description));
        DisposeHandle(settings);
        CloseComponent(twin);
    }
    EXPECT_GE(packetsWritten, size_t(kRate * 2 / 1024 - 3)) << "all but the encoder's last held-back packets";

    auto streams = zeltest::probeStreams(path);
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ("aac", streams[0]["codec_name"]);
    EXPECT_EQ("44100", streams[0]["sample_rate"]);
    EXPECT_EQ("2", streams[0]["channels"]);
    EXPECT_EQ(packetsWritten, zeltest::probePackets(path).size());
    std::string decoded = decodeSound(path, "f32le");
    std::vector<float> got(decoded.size() / 4);
    std::memcpy(got.data(), decoded.data(), got.size() * 4);
    ASSERT_GT(got.size(), size_t(kRate) * 2 * 3 / 2);
    ToneFit fit = fitTone(got, 1000, kRate, kRate / 5, kRate * 3 / 2); // 0.2 s .. 1.5 s
    EXPECT_GT(fit.snr, 30.0);
    EXPECT_NEAR(0.5, fit.amplitude, 0.05);
}

TEST(SCAudioFillBuffer, ATrackMadeWithParametersHasNoComponentToEncodeWith)
{
    zeltest::TempDir dir;
    WriterHolder w(dir.file("sound.mov"), false);
    QTAudioTrack* track = w->createAudioTrack(2, kRate, 32, kAudioFormatLinearPCM);
    ToneSource source;
    source.samples = tone(1000, kRate, 0, 4096);
    std::vector<uint8_t> out(1536);
    AudioBufferList list{1, {{2, uint32_t(out.size()), out.data()}}};
    uint32_t count = 1;
    EXPECT_EQ(paramErr, track->compressAndWriteWithSCAudioFillBuffer(&ToneSource::fill, &source, &count, &list, nullptr));
    EXPECT_EQ(0, source.calls);
}

} // namespace
