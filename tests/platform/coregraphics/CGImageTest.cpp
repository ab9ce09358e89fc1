#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <ostream>
#include <vector>

#include "platform/coregraphics/CGCursor.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGPixelKernels.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr CGBitmapInfo kBGRA = kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst; // 0x2002
constexpr CGBitmapInfo kRGBA = kCGBitmapByteOrder32Big | kCGImageAlphaPremultipliedLast;     // 0x4001
constexpr CGBitmapInfo kBGRX = kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst;
constexpr CGBitmapInfo kARGBStraight = kCGImageAlphaFirst; // default order: alpha, red, green, blue
constexpr CGBitmapInfo kRGBAStraight = kCGImageAlphaLast;  // default order: red, green, blue, alpha

// Keeps a colour space for the test's life.
struct Space {
    Space() : ref(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB)) {}
    ~Space() { CGColorSpaceRelease(ref); }
    CGColorSpaceRef ref;
};

// An image over `bytes` (which must outlive it).
CGImageRef imageOver(Bytes const& bytes, size_t width, size_t height, CGBitmapInfo info, Space const& space)
{
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    CGImageRef image = CGImageCreate(width, height, 8, 32, width * 4, space.ref, info, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

TEST(CGImageTest, RefusesLayoutsAndSizesTheSystemRefuses)
{
    Space space;
    Bytes bytes(64);
    unsigned char memory[64];
    struct {
        const char* name;
        size_t width, height, bitsPerComponent, bytesPerRow;
        CGBitmapInfo info;
        bool context, image;
    } const cases[] = {
        {"bgra", 4, 4, 8, 16, kBGRA, true, true},
        {"rgba", 4, 4, 8, 16, kRGBA, true, true},
        {"skipped alpha", 4, 4, 8, 16, kBGRX, true, true},
        {"straight alpha", 4, 4, 8, 16, kARGBStraight, false, true},
        {"no alpha at 32 bits", 4, 4, 8, 16, kCGImageAlphaNone, false, false},
        {"alpha only", 4, 4, 8, 16, kCGImageAlphaOnly, false, false},
        {"float components", 4, 4, 8, 16, kBGRA | kCGBitmapFloatComponents, false, false},
        {"16-bit order", 4, 4, 8, 16, kCGBitmapByteOrder16Little | kCGImageAlphaPremultipliedFirst, false, false},
        {"16 bits per component", 4, 4, 16, 16, kBGRA, false, false},
        {"short rows", 4, 4, 8, 15, kBGRA, false, false},
        {"zero width", 0, 4, 8, 16, kBGRA, false, false},
        {"zero height", 4, 0, 8, 16, kBGRA, false, false},
        {"more than the data", 4, 5, 8, 16, kBGRA, true, false},
    };
    for (auto const& c : cases) {
        CGContextRef context = CGBitmapContextCreate(memory, c.width, c.height, c.bitsPerComponent, c.bytesPerRow,
                                                     space.ref, c.info);
        EXPECT_EQ(context != nullptr, c.context) << c.name;
        CGContextRelease(context);
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
        CGImageRef image = CGImageCreate(c.width, c.height, c.bitsPerComponent, c.bitsPerComponent * 4,
                                         c.bytesPerRow, space.ref, c.info, provider, nullptr, false,
                                         kCGRenderingIntentDefault);
        EXPECT_EQ(image != nullptr, c.image) << c.name;
        CGImageRelease(image);
        CGDataProviderRelease(provider);
    }
    EXPECT_EQ(CGColorSpaceCreateWithName(CFSTR("no such space")), nullptr);
}

void countRelease(void* info, const void*, size_t) { ++*static_cast<int*>(info); }

TEST(CGImageTest, ImageKeepsItsProviderUntilItGoes)
{
    Space space;
    Bytes bytes(16);
    int released = 0;
    CGDataProviderRef provider = CGDataProviderCreateWithData(&released, bytes.data(), bytes.size(), countRelease);
    CGImageRef image = CGImageCreate(2, 2, 8, 32, 8, space.ref, kBGRA, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    ASSERT_NE(image, nullptr);
    CGDataProviderRelease(provider);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(CGImageGetDataProvider(image), provider);
    EXPECT_EQ(CGImageGetColorSpace(image), space.ref);
    EXPECT_EQ(CGImageGetAlphaInfo(image), kCGImageAlphaPremultipliedFirst);
    CFRetain(image);
    CGImageRelease(image);
    EXPECT_EQ(released, 0);
    CFRelease(image);
    EXPECT_EQ(released, 1);
}

TEST(CGImageTest, ContextWithoutDataAllocatesZeroedMemory)
{
    Space space;
    CGContextRef context = CGBitmapContextCreate(nullptr, 3, 2, 8, 0, space.ref, kRGBA);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), 12u);
    auto* data = static_cast<unsigned char*>(CGBitmapContextGetData(context));
    EXPECT_EQ(Bytes(data, data + 24), Bytes(24, 0));
    CGContextRelease(context);
}

// A 2 x 3 image whose pixels are opaque and numbered 1-6 in their red byte,
// drawn into a 4 x 5 context at several places: which context pixel shows which.
struct PlaceCase {
    const char* name;
    CGRect rect;
    std::vector<int> expected; // 20 entries, row 0 of memory first
};

void PrintTo(PlaceCase const& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaces[] = {
    // y counts up from the bottom: y = 0 puts the image on the last rows of memory.
    {"BottomLeft", {{0, 0}, {2, 3}}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}},
    {"TopRight", {{2, 2}, {2, 3}}, {0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PastTop", {{0, 3}, {2, 3}}, {3, 4, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PastBottomLeft", {{-1, -1}, {2, 3}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}},
    {"PastRight", {{3, 0}, {2, 3}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 5}},
    {"Outside", {{4, 0}, {2, 3}}, std::vector<int>(20, 0)},
};

class CGDrawImagePlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CGDrawImagePlacement, LandsWithYUpAndClips)
{
    PlaceCase const& c = GetParam();
    Space space;
    Bytes source;
    for (int i = 1; i <= 6; ++i)
        source.insert(source.end(), {0, 0, static_cast<unsigned char>(i), 255}); // BGRA memory
    CGImageRef image = imageOver(source, 2, 3, kBGRA, space);
    ASSERT_NE(image, nullptr);
    for (CGBitmapInfo info : {kBGRA, kRGBA}) {
        Bytes memory(80, 0);
        CGContextRef context = CGBitmapContextCreate(memory.data(), 4, 5, 8, 16, space.ref, info);
        ASSERT_NE(context, nullptr);
        CGContextDrawImage(context, c.rect, image);
        int redByte = info == kBGRA ? 2 : 0;
        std::vector<int> seen;
        for (int i = 0; i < 20; ++i)
            seen.push_back(memory[i * 4 + 3] == 255 ? memory[i * 4 + redByte] : 0);
        EXPECT_EQ(seen, c.expected) << std::hex << info;
        CGContextRelease(context);
    }
    CGImageRelease(image);
}

INSTANTIATE_TEST_SUITE_P(Places, CGDrawImagePlacement, ::testing::ValuesIn(kPlaces),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(CGDrawImage, ConvertsBetweenLayoutsExactly)
{
    Space space;
    // One pixel red 10, green 20, blue 30, in each source layout.
    struct {
        const char* name;
        CGBitmapInfo info;
        Bytes pixel;
    } const sources[] = {
        {"bgra", kBGRA, {30, 20, 10, 255}},
        {"rgba", kRGBA, {10, 20, 30, 255}},
        {"bgrx", kBGRX, {30, 20, 10, 0}},
        {"argb straight", kARGBStraight, {255, 10, 20, 30}},
        {"rgba straight", kRGBAStraight, {10, 20, 30, 255}},
        {"xrgb", kCGImageAlphaNoneSkipFirst, {7, 10, 20, 30}},
    };
    for (auto const& s : sources) {
        Bytes row;
        for (int i = 0; i < 9; ++i) // long enough for the vector loop and its tail
            row.insert(row.end(), s.pixel.begin(), s.pixel.end());
        CGImageRef image = imageOver(row, 9, 1, s.info, space);
        ASSERT_NE(image, nullptr) << s.name;
        for (auto [info, expected] : {std::pair{kBGRA, Bytes{30, 20, 10, 255}}, std::pair{kRGBA, Bytes{10, 20, 30, 255}}}) {
            Bytes memory(36, 99);
            CGContextRef context = CGBitmapContextCreate(memory.data(), 9, 1, 8, 36, space.ref, info);
            CGContextDrawImage(context, CGRectMake(0, 0, 9, 1), image);
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(Bytes(memory.begin() + i * 4, memory.begin() + i * 4 + 4), expected) << s.name << " pixel " << i;
            CGContextRelease(context);
        }
        CGImageRelease(image);
    }
}

TEST(CGDrawImage, CompositesTranslucentPixelsSourceOver)
{
    Space space;
    // Premultiplied half-transparent red over opaque blue; straight alpha the same colour.
    Bytes premultiplied = {0, 0, 128, 128};  // BGRA memory
    Bytes straight = {128, 255, 0, 0};       // alpha first, default order: a, r, g, b
    Bytes transparent = {0, 0, 0, 0};
    struct {
        const char* name;
        Bytes const* pixel;
        CGBitmapInfo info;
        Bytes expected;
    } const cases[] = {
        {"premultiplied", &premultiplied, kBGRA, {127, 0, 128, 255}},
        {"straight", &straight, kARGBStraight, {127, 0, 128, 255}},
        {"transparent", &transparent, kBGRA, {255, 0, 0, 255}},
    };
    for (auto const& c : cases) {
        CGImageRef image = imageOver(*c.pixel, 1, 1, c.info, space);
        Bytes memory = {255, 0, 0, 255};
        CGContextRef context = CGBitmapContextCreate(memory.data(), 1, 1, 8, 4, space.ref, kBGRA);
        CGContextDrawImage(context, CGRectMake(0, 0, 1, 1), image);
        EXPECT_EQ(memory, c.expected) << c.name;
        CGContextRelease(context);
        CGImageRelease(image);
    }
}

TEST(CGDrawImage, ScalesAndPlacesFractionallyThroughResampling)
{
    Space space;
    Bytes white(4 * 4, 255);
    CGImageRef image = imageOver(white, 2, 2, kBGRA, space);
    Bytes memory(8 * 8 * 4, 0);
    CGContextRef context = CGBitmapContextCreate(memory.data(), 8, 8, 8, 32, space.ref, kBGRA);
    // Twice the size at the top-left quarter (y up: y = 4 of 8).
    CGContextDrawImage(context, CGRectMake(0, 4, 4, 4), image);
    auto alphaAt = [&](int x, int y) { return int(memory[(y * 8 + x) * 4 + 3]); };
    EXPECT_EQ(alphaAt(1, 1), 255);
    EXPECT_EQ(alphaAt(2, 2), 255);
    EXPECT_EQ(alphaAt(5, 1), 0);
    EXPECT_EQ(alphaAt(1, 5), 0);

    std::fill(memory.begin(), memory.end(), 0);
    CGContextDrawImage(context, CGRectMake(4.5f, 0, 2, 2), image);
    EXPECT_GT(alphaAt(5, 7), 200) << "inside the shifted image";
    EXPECT_GT(alphaAt(4, 7), 0) << "the half-covered edge column blends";
    EXPECT_LT(alphaAt(4, 7), 255);
    EXPECT_EQ(alphaAt(3, 7), 0);
    CGContextRelease(context);
    CGImageRelease(image);
}

TEST(CGPixelKernelsTest, VectorPermutationMatchesPlainForEveryOrderAndLength)
{
    Bytes from(4 * 37);
    std::iota(from.begin(), from.end(), 0);
    int const maps[][4] = {{2, 1, 0, 3}, {3, 2, 1, 0}, {1, 2, 3, 0}, {3, 0, 1, 2}, {2, 1, 0, -1}, {-1, 0, 1, 2}};
    for (auto const& map : maps)
        for (size_t count : {0, 1, 3, 4, 5, 8, 9, 12, 16, 37}) {
            Bytes plain(from.size(), 0), vector(from.size(), 0), shuffled(from.size(), 0);
            platform::coregraphics::permuteRow_C(from.data(), plain.data(), map, count);
            platform::coregraphics::permuteRow_SSE2(from.data(), vector.data(), map, count);
            EXPECT_EQ(plain, vector) << map[0] << map[1] << map[2] << map[3] << " x " << count;
            if (__builtin_cpu_supports("ssse3")) {
                platform::coregraphics::permuteRow_SSSE3(from.data(), shuffled.data(), map, count);
                EXPECT_EQ(plain, shuffled) << "SSSE3 " << map[0] << map[1] << map[2] << map[3] << " x " << count;
            }
            if (count) {
                EXPECT_EQ(plain[0], map[0] < 0 ? 255 : from[map[0]]);
            }
        }
}

TEST(CGCursorTest, VisibleByDefaultAndScriptable)
{
    EXPECT_NE(CGCursorIsVisible(), 0);
    EXPECT_EQ(CGCursorIsDrawnInFramebuffer(), 0);
    platform::coregraphics::ScriptedCursorState state(false, true);
    {
        platform::coregraphics::ScopedCursorStateSource scope(&state);
        EXPECT_EQ(CGCursorIsVisible(), 0);
        EXPECT_NE(CGCursorIsDrawnInFramebuffer(), 0);
        state.setVisible(true);
        EXPECT_NE(CGCursorIsVisible(), 0);
    }
    EXPECT_EQ(platform::coregraphics::cursorStateSource(), nullptr);
}

} // namespace
