#include <gtest/gtest.h>

#include <vector>

#include "platform/corevideo/CoreVideo.h"

namespace {

struct ReleaseLog {
    int calls = 0;
    const void* base = nullptr;
};

void logRelease(void* refCon, const void* base)
{
    auto* log = static_cast<ReleaseLog*>(refCon);
    ++log->calls;
    log->base = base;
}

TEST(CVPixelBufferTest, WrapsTheBytesAndReleasesThemOnceOnTheLastRelease)
{
    std::vector<unsigned char> bytes(4 * 3 * 4);
    ReleaseLog log;
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreateWithBytes(kCFAllocatorDefault, 4, 3, kCVPixelFormatType_32BGRA, bytes.data(), 16,
                                           logRelease, &log, nullptr, &buffer),
              kCVReturnSuccess);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), bytes.data());
    EXPECT_EQ(CVPixelBufferGetWidth(buffer), 4u);
    EXPECT_EQ(CVPixelBufferGetHeight(buffer), 3u);
    EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), 16u);
    EXPECT_EQ(CVPixelBufferGetDataSize(buffer), 48u);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), kCVPixelFormatType_32BGRA);
    EXPECT_EQ(CFGetTypeID(buffer), CVPixelBufferGetTypeID());
    EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnSuccess);
    EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
    EXPECT_NE(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess) << "unbalanced unlock";

    CVPixelBufferRetain(buffer);
    CFRetain(buffer);
    CVPixelBufferRelease(buffer);
    CFRelease(buffer);
    EXPECT_EQ(log.calls, 0);
    CVBufferRelease(buffer);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.base, bytes.data());
    CVPixelBufferRelease(nullptr);
}

TEST(CVPixelBufferTest, RefusesWhatTheSystemRefuses)
{
    unsigned char byte[4];
    struct {
        const char* name;
        size_t width, height;
        void* base;
        CVReturn expected;
    } const cases[] = {
        {"zero width", 0, 1, byte, kCVReturnInvalidSize},
        {"zero height", 1, 0, byte, kCVReturnInvalidSize},
        {"null base", 1, 1, nullptr, kCVReturnInvalidArgument},
    };
    for (auto const& c : cases) {
        CVPixelBufferRef buffer = reinterpret_cast<CVPixelBufferRef>(&byte);
        EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, c.width, c.height, kCVPixelFormatType_32ARGB, c.base, 4,
                                               nullptr, nullptr, nullptr, &buffer),
                  c.expected)
            << c.name;
        EXPECT_EQ(buffer, nullptr) << c.name;
    }
    EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 1, 1, kCVPixelFormatType_32ARGB, byte, 4, nullptr, nullptr,
                                           nullptr, nullptr),
              kCVReturnInvalidArgument);
}

TEST(CVPixelBufferTest, FailureHookRefusesCreationsUntilRemoved)
{
    unsigned char bytes[4];
    int asked = 0;
    platform::corevideo::setPixelBufferCreateHook([&asked] { return ++asked == 2 ? kCVReturnAllocationFailed : kCVReturnSuccess; });
    CVPixelBufferRef first = nullptr, second = nullptr, third = nullptr;
    EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 1, 1, kCVPixelFormatType_32BGRA, bytes, 4, nullptr, nullptr, nullptr, &first), 0);
    EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 1, 1, kCVPixelFormatType_32BGRA, bytes, 4, nullptr, nullptr, nullptr, &second),
              kCVReturnAllocationFailed);
    EXPECT_EQ(second, nullptr);
    platform::corevideo::setPixelBufferCreateHook(nullptr);
    EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 1, 1, kCVPixelFormatType_32BGRA, bytes, 4, nullptr, nullptr, nullptr, &third), 0);
    EXPECT_EQ(asked, 2);
    CVPixelBufferRelease(first);
    CVPixelBufferRelease(third);
}

TEST(CVPixelBufferTest, AttachmentsAreRetainedAndReplaced)
{
    unsigned char bytes[4];
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreateWithBytes(nullptr, 1, 1, kCVPixelFormatType_32BGRA, bytes, 4, nullptr, nullptr, nullptr, &buffer), 0);
    float gamma = 2.2f;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberFloat32Type, &gamma);
    CVBufferSetAttachment(buffer, kCVImageBufferGammaLevelKey, number, kCVAttachmentMode_ShouldNotPropagate);
    EXPECT_EQ(CFGetRetainCount(number), 2);
    CVAttachmentMode mode = kCVAttachmentMode_ShouldPropagate;
    EXPECT_EQ(CVBufferGetAttachment(buffer, CFSTR("GammaLevel"), &mode), number);
    EXPECT_EQ(mode, kCVAttachmentMode_ShouldNotPropagate);

    float other = 1.8f;
    CFNumberRef replacement = CFNumberCreate(nullptr, kCFNumberFloat32Type, &other);
    CVBufferSetAttachment(buffer, kCVImageBufferGammaLevelKey, replacement, kCVAttachmentMode_ShouldPropagate);
    EXPECT_EQ(CFGetRetainCount(number), 1);
    EXPECT_EQ(CVBufferGetAttachment(buffer, kCVImageBufferGammaLevelKey, nullptr), replacement);
    CVBufferRemoveAttachment(buffer, kCVImageBufferGammaLevelKey);
    EXPECT_EQ(CVBufferGetAttachment(buffer, kCVImageBufferGammaLevelKey, nullptr), nullptr);
    EXPECT_EQ(CFGetRetainCount(replacement), 1);
    CVBufferSetAttachment(buffer, kCVImageBufferGammaLevelKey, number, kCVAttachmentMode_ShouldNotPropagate);
    CVPixelBufferRelease(buffer);
    EXPECT_EQ(CFGetRetainCount(number), 1) << "the buffer lets its attachments go";
    CFRelease(number);
    CFRelease(replacement);
}

} // namespace

namespace {

TEST(CVHostClock, CountsNanosecondsOfTheFrameworkClock)
{
    platform::corefoundation::ManualClock clock(500.0);
    platform::corefoundation::setClock(&clock);
    EXPECT_EQ(CVGetHostClockFrequency(), 1e9);
    uint64_t before = CVGetCurrentHostTime();
    EXPECT_EQ(before, uint64_t(500.0 * 1e9));
    clock.advance(0.25);
    EXPECT_EQ(CVGetCurrentHostTime() - before, 250000000u);
    platform::corefoundation::setClock(nullptr);
    EXPECT_GT(CVGetCurrentHostTime(), 0u);
}

} // namespace
