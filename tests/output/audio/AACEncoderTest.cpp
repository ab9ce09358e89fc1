// The encoder's chunking, its formats and its failures; the divider's arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "output/quicktime/QTAudioTestSupport.h"
#include "output/audio/AACEncoder.h"
#include "output/audio/DataDivider.h"

using ZELCapture::AACEncoder;
using ZELCapture::DataDivider;

namespace {

struct DivideStep {
    unsigned input;
    bool filtered;      // filter's answer
    unsigned output;    // bytes handed out
    unsigned held;      // bytes held after
};

struct DivideCase {
    const char* name;
    std::vector<DivideStep> steps;
};

class Divider : public ::testing::TestWithParam<DivideCase> {};

TEST_P(Divider, PassesWholeChunksAndHoldsTheRest)
{
    DataDivider d(4096);
    std::vector<unsigned char> stream;
    std::vector<unsigned char> passed;
    unsigned counter = 0;
    for (auto const& step : GetParam().steps) {
        std::vector<unsigned char> in(step.input);
        for (auto& b : in)
            b = (unsigned char) (counter++ * 7);
        stream.insert(stream.end(), in.begin(), in.end());
        void* out = nullptr;
        unsigned size = 0;
        EXPECT_EQ(step.filtered, d.filter(in.data(), step.input, &out, &size));
        EXPECT_EQ(step.output, step.filtered ? size : step.input);
        if (!step.filtered)
            passed.insert(passed.end(), in.begin(), in.end());
        else if (out)
            passed.insert(passed.end(), static_cast<unsigned char*>(out), static_cast<unsigned char*>(out) + size);
        std::free(out);
        EXPECT_EQ(step.held, d.heldCount());
    }
    // What was passed on is the stream's beginning, in order.
    ASSERT_LE(passed.size(), stream.size());
    EXPECT_TRUE(std::equal(passed.begin(), passed.end(), stream.begin()));
}

INSTANTIATE_TEST_SUITE_P(DividerChunks, Divider,
                         ::testing::Values(DivideCase{"WholeChunkDirect", {{4096, false, 4096, 0}}},
                                           DivideCase{"HeldThenCompleted", {{1000, true, 0, 1000}, {3096, true, 4096, 0}}},
                                           DivideCase{"TwoChunksAndARest", {{10000, true, 8192, 1808}}},
                                           DivideCase{"RestJoinsNext", {{10000, true, 8192, 1808}, {8192, true, 8192, 1808}}}),
                         [](auto const& info) { return std::string(info.param.name); });

AudioStreamBasicDescription pcm16(unsigned channels)
{
    return AudioStreamBasicDescription{44100, kAudioFormatLinearPCM,
                                       kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 2 * channels, 1,
                                       2 * channels, channels, 16, 0};
}

struct Counter : ZELCapture::AACEncoderOutput {
    int packets = 0;
    unsigned frames = 0;
    void aacOutput(void*, unsigned int size, AudioStreamBasicDescription const& format,
                   AudioStreamPacketDescription const&, SoundDescription** description) override
    {
        EXPECT_GT(size, 0u);
        EXPECT_NE(nullptr, description);
        ++packets;
        frames += format.mFramesPerPacket;
    }
};

TEST(AACEncoder, OnePacketOfInputAtATimeAndChannelsBeyondTwoBecomeMono)
{
    AACEncoder stereo(pcm16(2));
    EXPECT_EQ(4096u, stereo.chunkSize()); // 1024 frames of 16-bit stereo
    EXPECT_EQ(2u, stereo.outputASBD().mChannelsPerFrame);
    EXPECT_EQ(kAudioFormatMPEG4AAC, stereo.outputASBD().mFormatID);
    AACEncoder six(pcm16(6));
    EXPECT_EQ(1u, six.outputASBD().mChannelsPerFrame);

    AACEncoder lossless(pcm16(2), kAudioFormatAppleLossless); // no delay: packets come at once
    Counter out;
    lossless.setEncoderOutput(&out);
    std::vector<short> silence(4096 * 2 * 3);
    lossless.encode(silence.data(), 1000);
    EXPECT_EQ(0, out.packets);
    lossless.encode(reinterpret_cast<char*>(silence.data()) + 1000, 4096 * 4 - 1000);
    EXPECT_EQ(1, out.packets);
    lossless.encode(silence.data(), 4096 * 4 * 2 + 100);
    EXPECT_EQ(3, out.packets);
    SoundDescription** desc = lossless.createOutputSoundDesc();
    AudioStreamBasicDescription f{};
    ASSERT_EQ(noErr, QTSoundDescriptionGetProperty(desc, kQTPropertyClass_SoundDescription,
                                                   kQTSoundDescriptionPropertyID_AudioStreamBasicDescription, sizeof f,
                                                   &f, nullptr));
    EXPECT_EQ(kAudioFormatAppleLossless, f.mFormatID);
    EXPECT_EQ(4096u, f.mFramesPerPacket);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(AACEncoder, FailuresCarryTheirResultCode)
{
    try {
        AACEncoder low(pcm16(2), kAudioFormatMPEG4AAC_LD);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_EQ("AudioConverterNew failed:" + std::to_string(int32_t(kAudioConverterErr_FormatNotSupported)),
                  e.what());
    }
    AACEncoder aac(pcm16(2));
    try {
        aac.setQuality(500);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_EQ(std::string("unable to set quality:-50"), e.what());
    }
    EXPECT_NO_THROW(aac.setBitRate(96000));
}

} // namespace
