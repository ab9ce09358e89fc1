// QTKit's times compared and added across time scales, and the simulated
// camera's numbered picture read back in every pixel format and scaled.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qtkit/PixelBufferConversion.h"
#include "platform/qtkit/QTTime.h"
#include "platform/qtkit/SimulatedPattern.h"

using namespace platform::qtkit;

namespace {

TEST(QTTimes, CompareAndAddExactlyAcrossTimeScales)
{
    struct Case {
        QTTime a, b;
        int compare;
        QTTime sum, difference;
    } const cases[] = {
        {QTMakeTime(4410, 44100), QTMakeTime(1, 10), 0, QTMakeTime(8820, 44100), QTMakeTime(0, 44100)},
        {QTMakeTime(13230, 44100), QTMakeTime(2, 10), 1, QTMakeTime(22050, 44100), QTMakeTime(4410, 44100)},
        {QTMakeTime(1, 600), QTMakeTime(1000, 1000000), 1, QTMakeTime(2666, 1000000), QTMakeTime(666, 1000000)},
        // "No time" takes the other's scale.
        {QTZeroTime, QTMakeTime(5, 30), -1, QTMakeTime(5, 30), QTMakeTime(-5, 30)},
        // Values far beyond 32 bits keep their exact order.
        {QTMakeTime(INT64_C(158760000000), 44100), QTMakeTime(INT64_C(3600000000001), 1000000), -1,
         QTMakeTime(INT64_C(7200000000001), 1000000), QTMakeTime(-1, 1000000)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(QTTimeCompare(c.a, c.b), c.compare);
        EXPECT_EQ(QTTimeCompare(c.b, c.a), -c.compare);
        QTTime sum = QTTimeIncrement(c.a, c.b), difference = QTTimeDecrement(c.a, c.b);
        EXPECT_EQ(sum.timeValue, c.sum.timeValue);
        EXPECT_EQ(sum.timeScale, c.sum.timeScale);
        EXPECT_EQ(difference.timeValue, c.difference.timeValue);
        EXPECT_EQ(difference.timeScale, c.difference.timeScale);
    }
    EXPECT_TRUE(QTTimeIsZero(QTZeroTime));
    EXPECT_DOUBLE_EQ(QTTimeSeconds(QTMakeTime(4410, 44100)), 0.1);
    EXPECT_EQ(QTTimeIncrement(QTMakeTime(INT64_MAX, 1), QTMakeTime(1, 1)).timeValue, INT64_MAX) << "saturates";
}

// The grey of a 32-bit pixel (all colour channels carry the same level).
std::vector<uint8_t> greyOf(CVPixelBufferRef frame)
{
    size_t width = CVPixelBufferGetWidth(frame), height = CVPixelBufferGetHeight(frame);
    bool alphaFirst = CVPixelBufferGetPixelFormatType(frame) == kCVPixelFormatType_32ARGB
        || CVPixelBufferGetPixelFormatType(frame) == 0x41424752;
    auto const* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(frame));
    std::vector<uint8_t> grey(width * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            grey[y * width + x] = base[y * CVPixelBufferGetBytesPerRow(frame) + x * 4 + (alphaFirst ? 1 : 0)];
    return grey;
}

TEST(SequencePattern, ReadsBackInEveryFormatAndAfterScaling)
{
    for (OSType format : std::vector<OSType>{kCVPixelFormatType_32BGRA, kCVPixelFormatType_32ARGB,
                                             kCVPixelFormatType_32RGBA, 0x41424752}) {
        for (uint64_t sequence : {0ull, 1ull, 0x8001ull, 65535ull, 65536ull + 77}) {
            CVPixelBufferRef frame = createOwnedPixelBuffer(160, 120, format, 4);
            ASSERT_NE(frame, nullptr);
            drawSequencePattern(sequence, CVPixelBufferGetBaseAddress(frame), 160, 120,
                                CVPixelBufferGetBytesPerRow(frame), format);
            uint32_t read = 0;
            auto grey = greyOf(frame);
            ASSERT_TRUE(readSequencePattern(grey.data(), 160, 120, 160, &read));
            EXPECT_EQ(read, uint32_t(sequence & 0xFFFF));
            CVPixelBufferRef scaled = convertPixelBuffer(frame, 64, 48, kCVPixelFormatType_32BGRA);
            ASSERT_NE(scaled, nullptr);
            auto small = greyOf(scaled);
            ASSERT_TRUE(readSequencePattern(small.data(), 64, 48, 64, &read));
            EXPECT_EQ(read, uint32_t(sequence & 0xFFFF));
            CVPixelBufferRelease(scaled);
            CVPixelBufferRelease(frame);
        }
    }
    std::vector<uint8_t> flat(160 * 120, 200);
    uint32_t read = 0;
    EXPECT_FALSE(readSequencePattern(flat.data(), 160, 120, 160, &read)) << "not a pattern frame";
}

} // namespace
