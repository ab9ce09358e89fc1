// Format information and converters: what each format becomes, and which refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audiotoolbox/AudioToolbox.h"

namespace {

AudioStreamBasicDescription floatStereo()
{
    return AudioStreamBasicDescription{48000, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                                       8, 1, 8, 2, 32, 0};
}

struct FormatCase {
    const char* name;
    AudioFormatID format;
    bool converts;
    uint32_t framesPerPacket;
    uint8_t cookieFirst; // AAC: the ES descriptor tag; Apple Lossless: the atom's size byte
};

class Converter : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Converter, MakesItsFormatOrRefuses)
{
    FormatCase c = GetParam();
    AudioStreamBasicDescription out{};
    out.mSampleRate = 48000;
    out.mFormatID = c.format;
    out.mChannelsPerFrame = 2;
    uint32_t size = sizeof out;
    ASSERT_EQ(0, AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &out));
    EXPECT_EQ(c.framesPerPacket, out.mFramesPerPacket);
    AudioStreamBasicDescription in = floatStereo();
    AudioConverterRef converter = nullptr;
    OSStatus err = AudioConverterNew(&in, &out, &converter);
    if (!c.converts) {
        EXPECT_EQ(kAudioConverterErr_FormatNotSupported, err);
        EXPECT_EQ(nullptr, converter);
        return;
    }
    ASSERT_EQ(0, err);
    uint32_t cookieSize = 0;
    ASSERT_EQ(0, AudioConverterGetPropertyInfo(converter, kAudioConverterCompressionMagicCookie, &cookieSize, nullptr));
    std::vector<uint8_t> cookie(cookieSize);
    ASSERT_EQ(0, AudioConverterGetProperty(converter, kAudioConverterCompressionMagicCookie, &cookieSize, cookie.data()));
    ASSERT_FALSE(cookie.empty());
    EXPECT_EQ(c.cookieFirst, cookie[c.format == kAudioFormatAppleLossless ? 3 : 0]);
    AudioStreamBasicDescription current{};
    size = sizeof current;
    ASSERT_EQ(0, AudioConverterGetProperty(converter, kAudioConverterCurrentOutputStreamDescription, &size, &current));
    EXPECT_EQ(c.framesPerPacket, current.mFramesPerPacket);
    AudioConverterDispose(converter);
}

INSTANTIATE_TEST_SUITE_P(ConverterFormats, Converter,
                         ::testing::Values(FormatCase{"AAC", kAudioFormatMPEG4AAC, true, 1024, 0x03},
                                           FormatCase{"AppleLossless", kAudioFormatAppleLossless, true, 4096, 36},
                                           FormatCase{"LowDelayAAC", kAudioFormatMPEG4AAC_LD, false, 512, 0}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(Converter, TheDisableHookRefusesAFormatUntilRestored)
{
    AudioStreamBasicDescription in = floatStereo();
    AudioStreamBasicDescription out{48000, kAudioFormatAppleLossless, 0, 0, 4096, 0, 2, 0, 0};
    AudioConverterRef converter = nullptr;
    platform::audiotoolbox::setAudioFormatDisabled(kAudioFormatAppleLossless, true);
    EXPECT_EQ(kAudioConverterErr_FormatNotSupported, AudioConverterNew(&in, &out, &converter));
    platform::audiotoolbox::setAudioFormatDisabled(kAudioFormatAppleLossless, false);
    ASSERT_EQ(0, AudioConverterNew(&in, &out, &converter));
    AudioConverterDispose(converter);
}

TEST(Converter, UnknownFormatsAndNonInterleavedInputAreRefused)
{
    AudioStreamBasicDescription f{48000, 0x7a7a7a7a, 0, 0, 0, 0, 2, 0, 0};
    uint32_t size = sizeof f;
    EXPECT_EQ(kAudioFormatUnsupportedDataFormatError,
              AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size, &f));
    AudioStreamBasicDescription in = floatStereo();
    in.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    AudioStreamBasicDescription out{48000, kAudioFormatMPEG4AAC, 0, 0, 1024, 0, 2, 0, 0};
    AudioConverterRef converter = nullptr;
    EXPECT_EQ(kAudioConverterErr_FormatNotSupported, AudioConverterNew(&in, &out, &converter));
}

} // namespace
