#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <regex>
#include <thread>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZELCapture/AudioLevelContainer.h"
#include "support/TestSupport.h"

using ZELCapture::AudioLevelContainer;

namespace {

double dB(double ratio) { return 20.0 * std::log10(ratio); }

std::vector<unsigned char> bytesOf(std::vector<int> values)
{
    std::vector<unsigned char> bytes;
    for (int v : values)
        bytes.push_back(static_cast<unsigned char>(v));
    return bytes;
}

template <class T>
std::vector<unsigned char> swappedBytes(std::vector<T> values)
{
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    for (size_t i = 0; i < values.size(); ++i)
        std::reverse(bytes.begin() + i * sizeof(T), bytes.begin() + (i + 1) * sizeof(T));
    return bytes;
}

std::vector<unsigned char> le16(std::vector<int> values)
{
    std::vector<unsigned char> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        bytes.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    return bytes;
}

enum Kind { Float32, Float64, PackedSigned, PackedUnsigned, UnpackedSigned, UnpackedUnsigned };

struct LevelCase {
    const char* what;
    Kind kind;
    std::vector<unsigned char> data;
    unsigned int count;
    bool littleEndian;
    unsigned int sampleSize;
    bool alignedHigh;
    double expected;
};

void measure(AudioLevelContainer& meter, LevelCase const& c, std::string const& uid)
{
    std::vector<unsigned char> data = c.data; // the operations take non-const pointers
    data.resize(data.size() + 8);             // room for a container the count reaches into
    switch (c.kind) {
    case Float32: {
        std::vector<float> samples(c.count);
        std::memcpy(samples.data(), data.data(), c.count * sizeof(float));
        meter.updateLevelWithFloat32Samples(samples.data(), c.count, uid, c.littleEndian);
        break;
    }
    case Float64: {
        std::vector<double> samples(c.count);
        std::memcpy(samples.data(), data.data(), c.count * sizeof(double));
        meter.updateLevelWithFloat64Samples(samples.data(), c.count, uid, c.littleEndian);
        break;
    }
    case PackedSigned:
        meter.updateLevelWithPackedSignedIntegerSamples(data.data(), c.count, uid, c.littleEndian, c.sampleSize);
        break;
    case PackedUnsigned:
        meter.updateLevelWithPackedUnsignedIntegerSamples(data.data(), c.count, uid, c.littleEndian, c.sampleSize);
        break;
    case UnpackedSigned:
        meter.updateLevelWithUnpackedSignedIntegerSamples(data.data(), c.count, uid, c.littleEndian, c.sampleSize,
                                                          c.alignedHigh);
        break;
    case UnpackedUnsigned:
        meter.updateLevelWithUnpackedUnsignedIntegerSamples(data.data(), c.count, uid, c.littleEndian,
                                                            c.sampleSize, c.alignedHigh);
        break;
    }
}

template <class T>
std::vector<unsigned char> raw(std::vector<T> values)
{
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(AudioLevelContainer, LevelsOfEverySampleFormat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const LevelCase cases[] = {
        {"16-bit half scale", PackedSigned, le16({100, -16384, 3}), 3, true, 2, false, dB(0.5)},
        {"16-bit silence", PackedSigned, le16({0, 0, 0, 0}), 4, true, 2, false, dB(1.0 / 32768)},
        {"8-bit -128 is full scale", PackedSigned, bytesOf({0x80, 0x10}), 2, true, 1, false, 0.0},
        {"big-endian FF FE reads as -2", PackedSigned, bytesOf({0xFF, 0xFE}), 1, false, 2, false, dB(2.0 / 32768)},
        {"24-bit packed", PackedSigned, bytesOf({0x00, 0x00, 0xC0, 0x01, 0, 0}), 2, true, 3, false, dB(0.5)},
        {"full-scale negative 32-bit", PackedSigned, raw<int32_t>({INT32_MIN, 5}), 2, true, 4, false, 0.0},
        {"unsigned 16 just below full scale", PackedUnsigned, le16({0xFFFF, 0x8000}), 2, true, 2, false,
         dB(65535.0 / 65536)},
        {"unsigned measured from zero", PackedUnsigned, bytesOf({0x80, 0x01}), 2, true, 1, false, dB(0.5)},
        {"24 in 32 big-endian aligned low", UnpackedSigned,
         bytesOf({0x7F, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}), 2, false, 3, false, dB(0.5)},
        {"24 in 32 big-endian aligned high", UnpackedSigned,
         bytesOf({0xC0, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x10, 0x00}), 2, false, 3, true, dB(0.5)},
        {"24 in 32 little-endian aligned high", UnpackedSigned,
         bytesOf({0x7F, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x10, 0x00}), 2, true, 3, true, dB(0.5)},
        {"unsigned 24 in 32 big-endian aligned low", UnpackedUnsigned,
         bytesOf({0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}), 2, false, 3, false, dB(0.5)},
        {"unpacked 16 in 16", UnpackedSigned, le16({-8192, 7}), 2, true, 2, false, dB(0.25)},
        {"float full scale", Float32, raw<float>({0.25f, -1.0f}), 2, true, 0, false, 0.0},
        {"float silence", Float32, raw<float>({0.0f, 0.0f}), 2, true, 0, false, dB(double(1e-8f))},
        {"float NaN ignored", Float32, raw<float>({nan, 0.5f, nan}), 3, true, 0, false, dB(0.5)},
        {"float other byte order", Float32, swappedBytes<float>({0.5f, -0.125f}), 2, false, 0, false, dB(0.5)},
        {"double quarter", Float64, raw<double>({0.25, -0.0625}), 2, true, 0, false, dB(0.25)},
        {"double other byte order", Float64, swappedBytes<double>({-0.25}), 1, false, 0, false, dB(0.25)},
        {"double silence", Float64, raw<double>({0.0}), 1, true, 0, false, dB(double(1e-8f))},
    };
    for (LevelCase const& c : cases) {
        AudioLevelContainer meter;
        measure(meter, c, "dev");
        EXPECT_NEAR(meter.levelForDevice("dev"), c.expected, 1e-4) << c.what;
    }
}

TEST(AudioLevelContainer, EachDeviceKeepsItsLastBufferOnly)
{
    AudioLevelContainer meter;
    EXPECT_NEAR(meter.levelForDevice("never"), -160.0, 1e-3);
    std::vector<unsigned char> loud = le16({32767});
    std::vector<unsigned char> quiet = le16({1024});
    meter.updateLevelWithPackedSignedIntegerSamples(loud.data(), 1, "a", true, 2);
    meter.updateLevelWithPackedSignedIntegerSamples(quiet.data(), 1, "b", true, 2);
    meter.updateLevelWithPackedSignedIntegerSamples(quiet.data(), 1, "a", true, 2);
    EXPECT_NEAR(meter.levelForDevice("a"), dB(1024.0 / 32768), 1e-4);
    EXPECT_NEAR(meter.levelForDevice("b"), dB(1024.0 / 32768), 1e-4);
    EXPECT_NEAR(meter.levelForDevice("never"), -160.0, 1e-3);
    // A sample size no format has is not measured.
    meter.updateLevelWithPackedSignedIntegerSamples(loud.data(), 1, "a", true, 5);
    EXPECT_NEAR(meter.levelForDevice("a"), dB(1024.0 / 32768), 1e-4);
}

TEST(AudioLevelContainer, ByteHelpers)
{
    unsigned char bytes[] = {0x80, 0x01, 0xFF};
    EXPECT_EQ(AudioLevelContainer::getSignedIntegerFromBuffer(bytes, true, 1), -128);
    EXPECT_EQ(AudioLevelContainer::getSignedIntegerFromBuffer(bytes, true, 2), 0x0180);
    EXPECT_EQ(AudioLevelContainer::getSignedIntegerFromBuffer(bytes, false, 2), int32_t(0xFFFF8001));
    EXPECT_EQ(AudioLevelContainer::getSignedIntegerFromBuffer(bytes, true, 3), int32_t(0xFFFF0180));
    EXPECT_EQ(AudioLevelContainer::getUnsignedIntegerFromBuffer(bytes, true, 3), 0xFF0180u);
    EXPECT_EQ(AudioLevelContainer::getUnsignedIntegerFromBuffer(bytes, false, 3), 0x8001FFu);
    unsigned char out[3] = {};
    AudioLevelContainer::memcpy_swapped(out, bytes, 3);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[2], 0x80);
    EXPECT_NEAR(AudioLevelContainer::convertPowerLevelToDecibels(0.1f), -20.0, 1e-4);
}

TEST(AudioLevelContainer, PeakAgreesWithSox)
{
    zeltest::TempDir dir;
    std::string tone = dir.file("tone.raw");
    auto made = zeltest::run({"sox", "-n", "-r", "8000", "-b", "16", "-e", "signed-integer", "-c", "1", "-L", tone,
                              "synth", "0.5", "sine", "440", "vol", "0.3"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto stat = zeltest::run(
        {"sox", "-t", "raw", "-r", "8000", "-b", "16", "-e", "signed-integer", "-c", "1", "-L", tone, "-n", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.output;
    std::smatch maximum, minimum;
    ASSERT_TRUE(std::regex_search(stat.output, maximum, std::regex("Maximum amplitude:\\s*([-0-9.]+)")));
    ASSERT_TRUE(std::regex_search(stat.output, minimum, std::regex("Minimum amplitude:\\s*([-0-9.]+)")));
    double peak = std::max(std::fabs(std::stod(maximum[1])), std::fabs(std::stod(minimum[1])));

    std::string bytes = zeltest::readFile(tone);
    ASSERT_EQ(bytes.size(), 8000u);
    AudioLevelContainer meter;
    meter.updateLevelWithPackedSignedIntegerSamples(reinterpret_cast<unsigned char*>(bytes.data()),
                                                    unsigned(bytes.size() / 2), "mic", true, 2);
    EXPECT_NEAR(meter.levelForDevice("mic"), dB(peak), 1e-3);
}

TEST(AudioLevelContainer, ReadersAndWritersOnTwoThreads)
{
    AudioLevelContainer meter;
    std::vector<unsigned char> samples = le16({16384});
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            meter.updateLevelWithPackedSignedIntegerSamples(samples.data(), 1, "dev" + std::to_string(i % 50), true,
                                                            2);
    });
    for (int i = 0; i < 2000; ++i) {
        float level = meter.levelForDevice("dev" + std::to_string(i % 50));
        EXPECT_TRUE(std::fabs(level + 160.0f) < 1e-3f || std::fabs(level - float(dB(0.5))) < 1e-3f) << level;
    }
    writer.join();
}
