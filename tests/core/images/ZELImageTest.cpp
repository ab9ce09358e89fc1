#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "ZELCapture/ZELException.h"
#include "core/images/ZELImage.h"
#include "platform/corevideo/CoreVideo.h"

namespace {

using Pixel = std::vector<unsigned char>;

// An image of owned memory filled with `bytes` (its size must match).
ZELImage* makeImage(unsigned width, unsigned height, uint32_t format, std::vector<unsigned char> const& bytes)
{
    auto* image = new ZELImage(width, height, format, 4, nullptr);
    image->retain();
    EXPECT_EQ(bytes.size(), image->byteCount());
    std::memcpy(image->m_data, bytes.data(), bytes.size());
    return image;
}

std::vector<unsigned char> bytesOf(ZELImage const& image)
{
    return std::vector<unsigned char>(image.m_data, image.m_data + image.byteCount());
}

struct BlendCase {
    const char* name;
    uint32_t destination;
    uint32_t source;
    Pixel sourcePixel;
    Pixel destinationPixel;
    Pixel expected;
};

// The source codes are read as the cursor captures label their bytes:
// 'BGRA' b,g,r,a; 32 r,g,b,a; 'RGBA' a,r,g,b. Destinations in their usual order
// ('BGRA', 'RGBA', and 32 a,r,g,b).
const BlendCase kBlendCases[] = {
    {"BgraOverBgraOpaque", kZELPixelFormatBGRA, kZELPixelFormatBGRA, {10, 20, 30, 255}, {1, 2, 3, 4}, {10, 20, 30, 255}},
    {"BgraOverBgraTransparent", kZELPixelFormatBGRA, kZELPixelFormatBGRA, {10, 20, 30, 0}, {1, 2, 3, 4}, {1, 2, 3, 255}},
    // 200 x 128 + 100 x 127 = 38300; / 255 = 150.19, truncated.
    {"BgraOverBgraHalf", kZELPixelFormatBGRA, kZELPixelFormatBGRA, {200, 200, 200, 128}, {100, 100, 100, 9},
     {150, 150, 150, 255}},
    // (255 x 128 + 0) / 255 = 128 exactly; (0 + 255 x 127) / 255 = 127.
    {"BgraOverBgraHalfExtremes", kZELPixelFormatBGRA, kZELPixelFormatBGRA, {255, 0, 7, 128}, {0, 255, 7, 0},
     {128, 127, 7, 255}},
    {"ArgbLabelledRgbaOverBgra", kZELPixelFormatBGRA, kZELPixelFormatARGB, {30, 20, 10, 255}, {0, 0, 0, 0},
     {10, 20, 30, 255}},
    {"ArgbLabelledRgbaOverBgraHalf", kZELPixelFormatBGRA, kZELPixelFormatARGB, {200, 0, 0, 128}, {0, 0, 100, 0},
     {0, 0, 150, 255}},
    {"RgbaAlphaFirstOverBgra", kZELPixelFormatBGRA, kZELPixelFormatRGBA, {255, 30, 20, 10}, {0, 0, 0, 0},
     {10, 20, 30, 255}},
    {"RgbaAlphaFirstOverBgraTransparent", kZELPixelFormatBGRA, kZELPixelFormatRGBA, {0, 30, 20, 10}, {5, 6, 7, 8},
     {5, 6, 7, 255}},
    {"ArgbOverArgb", kZELPixelFormatARGB, kZELPixelFormatARGB, {30, 20, 10, 255}, {0, 1, 2, 3}, {255, 30, 20, 10}},
    {"ArgbOverArgbHalf", kZELPixelFormatARGB, kZELPixelFormatARGB, {200, 200, 200, 128}, {9, 100, 100, 100},
     {255, 150, 150, 150}},
    {"RgbaOverArgb", kZELPixelFormatARGB, kZELPixelFormatRGBA, {255, 30, 20, 10}, {0, 1, 2, 3}, {255, 30, 20, 10}},
    {"RgbaOverArgbTransparent", kZELPixelFormatARGB, kZELPixelFormatRGBA, {0, 30, 20, 10}, {0, 1, 2, 3},
     {255, 1, 2, 3}},
    // An 'RGBA' destination (the zel2 route's frames of that format) in its byte order.
    {"BgraOverRgba", kZELPixelFormatRGBA, kZELPixelFormatBGRA, {10, 20, 30, 255}, {1, 2, 3, 4}, {30, 20, 10, 255}},
    {"ArgbLabelledRgbaOverRgbaHalf", kZELPixelFormatRGBA, kZELPixelFormatARGB, {200, 0, 0, 128}, {100, 0, 0, 7},
     {150, 0, 0, 255}},
    // Unsupported pairs leave the destination untouched.
    {"BgraOverArgbUnsupported", kZELPixelFormatARGB, kZELPixelFormatBGRA, {10, 20, 30, 255}, {1, 2, 3, 4},
     {1, 2, 3, 4}},
    {"UnknownDestinationUnsupported", 0x79757679, kZELPixelFormatBGRA, {10, 20, 30, 255}, {1, 2, 3, 4},
     {1, 2, 3, 4}},
    {"UnknownSourceUnsupported", kZELPixelFormatBGRA, 0x79757679, {10, 20, 30, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
};

void PrintTo(BlendCase const& c, std::ostream* os) { *os << c.name; }

class AlphaBlitBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(AlphaBlitBlend, BlendsOnePixel)
{
    BlendCase const& c = GetParam();
    ZELImage* destination = makeImage(1, 1, c.destination, c.destinationPixel);
    ZELImage* source = makeImage(1, 1, c.source, c.sourcePixel);
    tagZELRect rect = ZELRectCreate(0, 0, 1, 1);
    destination->alphaBlit(source, &rect);
    EXPECT_EQ(bytesOf(*destination), c.expected);
    EXPECT_EQ(bytesOf(*source), c.sourcePixel) << "the source is only read";
    destination->release();
    source->release();
}

INSTANTIATE_TEST_SUITE_P(Pairs, AlphaBlitBlend, ::testing::ValuesIn(kBlendCases),
                         [](auto const& info) { return std::string(info.param.name); });

// A 4 x 4 'BGRA' destination of zeros and a 2 x 2 opaque source whose pixels
// carry their own index in the blue byte (1 to 4) : which destination pixels
// changed, and to which source pixel, for rectangles on and past every edge.
struct ClipCase {
    const char* name;
    tagZELRect rect;
    std::vector<int> expected; // 16 entries: 0 untouched, else the source pixel index
};

const ClipCase kClipCases[] = {
    {"Inside", {1, 1, 2, 2}, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0}},
    {"PastLeft", {-1, 0, 2, 2}, {2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PastTop", {0, -1, 2, 2}, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PastTopLeft", {-1, -1, 2, 2}, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PastRight", {3, 0, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PastBottom", {0, 3, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0}},
    {"WhollyOutside", {4, 4, 2, 2}, std::vector<int>(16, 0)},
    {"WhollyOutsideNegative", {-2, -2, 2, 2}, std::vector<int>(16, 0)},
    // A rectangle larger than the source reads only the source's own pixels.
    {"LargerThanSource", {0, 0, 4, 4}, {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"NegativeSize", {2, 2, -2, -2}, std::vector<int>(16, 0)},
    {"FarPastLeft", {INT32_MIN + 1, 0, INT32_MAX, 4}, std::vector<int>(16, 0)},
    {"FarPastTopWide", {-16777217, -16777217, INT32_MAX, INT32_MAX}, std::vector<int>(16, 0)},
};

void PrintTo(ClipCase const& c, std::ostream* os) { *os << c.name; }

class AlphaBlitClip : public ::testing::TestWithParam<ClipCase> {};

TEST_P(AlphaBlitClip, DrawsSourceAtRectangleOriginClippedToBothImages)
{
    ClipCase const& c = GetParam();
    ZELImage* destination = makeImage(4, 4, kZELPixelFormatBGRA, std::vector<unsigned char>(64, 0));
    ZELImage* source =
        makeImage(2, 2, kZELPixelFormatBGRA, {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255});
    tagZELRect rect = c.rect;
    destination->alphaBlit(source, &rect);
    std::vector<int> seen;
    for (int i = 0; i < 16; ++i)
        seen.push_back(destination->m_data[i * 4 + 3] == 255 ? destination->m_data[i * 4] : 0);
    EXPECT_EQ(seen, c.expected);
    destination->release();
    source->release();
}

INSTANTIATE_TEST_SUITE_P(Edges, AlphaBlitClip, ::testing::ValuesIn(kClipCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(ZELImagePixels, SwapBytesTwiceRestoresBytesAndCode)
{
    // Seven pixels: a run of four and a tail.
    std::vector<unsigned char> bytes(28);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    std::vector<unsigned char> reversed = bytes;
    for (size_t i = 0; i < reversed.size(); i += 4)
        std::reverse(reversed.begin() + long(i), reversed.begin() + long(i) + 4);
    struct {
        uint32_t format;
        uint32_t swapped;
    } const cases[] = {
        {kZELPixelFormatARGB, kZELPixelFormatBGRA},
        {kZELPixelFormatBGRA, kZELPixelFormatARGB},
        {kZELPixelFormatRGBA, kZELPixelFormatRGBA},
    };
    for (auto const& c : cases) {
        ZELImage image(7, 1, c.format, 4, nullptr);
        std::memcpy(image.m_data, bytes.data(), bytes.size());
        image.swapBytes();
        EXPECT_EQ(bytesOf(image), reversed);
        EXPECT_EQ(image.m_pixelFormat, c.swapped);
        image.swapBytes();
        EXPECT_EQ(bytesOf(image), bytes);
        EXPECT_EQ(image.m_pixelFormat, c.format);
    }
}

TEST(ZELImagePixels, SwapBytesLeavesOtherPixelSizesAlone)
{
    std::vector<unsigned char> bytes = {1, 2, 3, 4, 5, 6};
    ZELImage image(1, 2, kZELPixelFormatARGB, 3, bytes.data());
    image.swapBytes();
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image.m_pixelFormat, kZELPixelFormatARGB);
}

TEST(ZELImagePixels, FlipInPlaceReversesRowsIntoOwnedMemory)
{
    std::vector<unsigned char> lent = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    std::vector<unsigned char> const original = lent;
    ZELImage image(1, 3, kZELPixelFormatBGRA, 4, lent.data());
    image.getCVPixelBuffer();
    image.getCGContextRef();
    image.getCGImageRef();
    image.flipInPlace();
    EXPECT_EQ(bytesOf(image), (std::vector<unsigned char>{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
    EXPECT_NE(image.m_data, lent.data());
    EXPECT_TRUE(image.m_ownsData);
    EXPECT_EQ(lent, original) << "lent memory stays its owner's";
    EXPECT_EQ(image.m_cvPixelBuffer, nullptr);
    EXPECT_EQ(image.m_cgContext, nullptr);
    EXPECT_EQ(image.m_cgImage, nullptr);
    EXPECT_EQ(CVPixelBufferGetBaseAddress(image.getCVPixelBuffer()), image.m_data) << "views come back over the new block";

    ZELImage oneRow(3, 1, kZELPixelFormatBGRA, 4, nullptr);
    oneRow.m_data[5] = 9;
    oneRow.flipInPlace();
    EXPECT_EQ(oneRow.m_data[5], 9);
}

TEST(ZELImagePixels, EmptyImagesCopyAndFlipWithoutPixels)
{
    ZELImage empty;
    empty.flipInPlace();
    EXPECT_EQ(empty.m_data, nullptr);
    ZELImage copy(empty);
    EXPECT_EQ(copy.m_data, nullptr);
    EXPECT_FALSE(copy.m_created);

    ZELImage zeroRows(16, 0, kZELPixelFormatBGRA, 4, nullptr);
    ZELImage zeroCopy(zeroRows);
    zeroCopy.flipInPlace();
    EXPECT_EQ(zeroCopy.m_data, nullptr);
    EXPECT_TRUE(zeroCopy.m_created);
    EXPECT_EQ(zeroCopy.m_width, 16u);
}

TEST(ZELImagePixels, BlitOntoCopiesAndNeverOverrunsTheTarget)
{
    ZELImage source(2, 2, kZELPixelFormatBGRA, 4, nullptr);
    for (int i = 0; i < 16; ++i)
        source.m_data[i] = static_cast<unsigned char>(i + 1);
    ZELImage same(2, 2, kZELPixelFormatBGRA, 4, nullptr);
    source.blitOnto(&same);
    EXPECT_EQ(bytesOf(same), bytesOf(source));

    std::vector<unsigned char> guarded(8 + 4, 0xEE);
    ZELImage smaller(2, 1, kZELPixelFormatBGRA, 4, guarded.data());
    source.blitOnto(&smaller);
    EXPECT_EQ(std::vector<unsigned char>(guarded.begin(), guarded.begin() + 8), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(std::vector<unsigned char>(guarded.begin() + 8, guarded.end()), std::vector<unsigned char>(4, 0xEE));
}

TEST(ZELImageLifecycle, ConstructorsOwnOrWrapMemory)
{
    tagZELImageFormat format = {3, 2, kZELPixelFormatBGRA, 4};
    ZELImage owned(&format);
    EXPECT_TRUE(owned.m_created);
    EXPECT_TRUE(owned.m_ownsData);
    EXPECT_EQ(bytesOf(owned), std::vector<unsigned char>(24, 0));
    tagZELImageFormat read = {};
    owned.getFormat(&read);
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.pixelFormat, kZELPixelFormatBGRA);
    EXPECT_EQ(read.bytesPerPixel, 4u);

    unsigned char lent[8] = {};
    ZELImage wrapped(2, 1, kZELPixelFormatARGB, 4, lent);
    EXPECT_EQ(wrapped.m_data, lent);
    EXPECT_FALSE(wrapped.m_ownsData);
    ZELImage copy(wrapped);
    EXPECT_NE(copy.m_data, lent);
    EXPECT_TRUE(copy.m_ownsData);
    EXPECT_EQ(copy.m_cvPixelBuffer, nullptr);

    wrapped.destroy();
    EXPECT_FALSE(wrapped.m_created);
    EXPECT_EQ(wrapped.m_data, nullptr);
    EXPECT_EQ(wrapped.m_width, 0u);
    wrapped.create(&format);
    EXPECT_TRUE(wrapped.m_ownsData);
    EXPECT_EQ(wrapped.byteCount(), 24u);

    // Every view goes with the memory it wraps: none is left over freed bytes.
    ASSERT_NE(wrapped.getCVPixelBuffer(), nullptr);
    ASSERT_NE(wrapped.getCGContextRef(), nullptr);
    wrapped.destroy();
    EXPECT_EQ(wrapped.m_cvPixelBuffer, nullptr);
    EXPECT_EQ(wrapped.m_cgContext, nullptr);
    wrapped.create(2, 2, kZELPixelFormatBGRA, 4, nullptr);
    EXPECT_EQ(CVPixelBufferGetBaseAddress(wrapped.getCVPixelBuffer()), wrapped.m_data);
    EXPECT_EQ(CVPixelBufferGetWidth(wrapped.getCVPixelBuffer()), 2u);

    ZELImage empty;
    EXPECT_FALSE(empty.m_created);
    EXPECT_FALSE(empty.m_ownsData);
    EXPECT_EQ(empty.m_data, nullptr);
}

TEST(ZELImageViews, CoreVideoViewIsReusedForItsFormatAndRemadeForAnother)
{
    ZELImage image(4, 2, kZELPixelFormatBGRA, 4, nullptr);
    CVPixelBufferRef first = image.getCVPixelBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CVPixelBufferGetBaseAddress(first), image.m_data);
    EXPECT_EQ(CVPixelBufferGetWidth(first), 4u);
    EXPECT_EQ(CVPixelBufferGetHeight(first), 2u);
    EXPECT_EQ(CVPixelBufferGetBytesPerRow(first), 16u);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(first), kCVPixelFormatType_32BGRA);
    EXPECT_EQ(image.getCVPixelBufferWithPixelFormat(kCVPixelFormatType_32BGRA), first);
    EXPECT_EQ(image.getCVPixelBuffer(), first);

    CVPixelBufferRef argb = image.getCVPixelBufferWithPixelFormat(kCVPixelFormatType_32ARGB);
    ASSERT_NE(argb, nullptr);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(argb), kCVPixelFormatType_32ARGB);
    EXPECT_EQ(CVPixelBufferGetBaseAddress(argb), image.m_data);
    EXPECT_EQ(image.m_cvPixelFormat, kCVPixelFormatType_32ARGB);
    EXPECT_EQ(image.getCVPixelBufferWithPixelFormat(kCVPixelFormatType_32ARGB), argb);
}

TEST(ZELImageViews, RefusedCoreVideoViewRaisesSetupExceptionAndLeavesNoView)
{
    ZELImage image(4, 2, kZELPixelFormatBGRA, 4, nullptr);
    platform::corevideo::setPixelBufferCreateHook([] { return kCVReturnAllocationFailed; });
    try {
        image.init();
        ADD_FAILURE() << "init succeeded";
    } catch (SetupException const& e) {
        EXPECT_STREQ(e.what(), "error creating new cv pixel buffer, errCode = 0");
        EXPECT_EQ(e.errorCode(), 0);
    }
    EXPECT_EQ(image.m_cvPixelBuffer, nullptr);
    EXPECT_THROW(image.getCVPixelBufferWithPixelFormat(kCVPixelFormatType_32ARGB), SetupException);
    platform::corevideo::setPixelBufferCreateHook(nullptr);
    EXPECT_NE(image.getCVPixelBuffer(), nullptr) << "the image stays usable";

    ZELImage empty;
    EXPECT_THROW(empty.init(), SetupException) << "CoreVideo refuses a view of no pixels";
}

TEST(ZELImageViews, ContextAndImageWrapThePixelsAsBgra)
{
    ZELImage image(2, 2, kZELPixelFormatARGB, 4, nullptr);
    CGContextRef context = image.getCGContextRef();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CGBitmapContextGetData(context), image.m_data);
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(context), 0x2002u) << "whatever the pixel format";
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), 8u);
    EXPECT_EQ(image.getCGContextRef(), context);
    CGImageRef cgImage = image.getCGImageRef();
    ASSERT_NE(cgImage, nullptr);
    EXPECT_EQ(CGImageGetBitmapInfo(cgImage), 0x2002u);
    EXPECT_EQ(CGImageGetBitsPerPixel(cgImage), 32u);
    EXPECT_EQ(image.getCGImageRef(), cgImage);
    image.releaseCGContextRef();
    EXPECT_EQ(image.m_cgContext, nullptr);
    EXPECT_NE(image.getCGContextRef(), nullptr);
}

TEST(ZELImageViews, CopyDrawsThroughItsOwnContextIntoItsOwnMemory)
{
    ZELImage original(2, 2, kZELPixelFormatBGRA, 4, nullptr);
    ASSERT_NE(original.getCGContextRef(), nullptr);
    ZELImage copy(original);
    CGContextRef context = copy.getCGContextRef();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(context, original.m_cgContext);

    ZELImage red(2, 2, kZELPixelFormatBGRA, 4, nullptr);
    for (int i = 0; i < 4; ++i) {
        red.m_data[i * 4 + 2] = 255;
        red.m_data[i * 4 + 3] = 255;
    }
    CGContextDrawImage(context, CGRectMake(0, 0, 2, 2), red.getCGImageRef());
    EXPECT_EQ(bytesOf(copy), bytesOf(red));
    EXPECT_EQ(bytesOf(original), std::vector<unsigned char>(16, 0));
}

TEST(ZELImageFiles, WritePPMMatchesTheLayoutAndDecodesWithFfmpeg)
{
    zeltest::TempDir dir;
    std::string path = dir.file("two.ppm");
    ZELImage* image = makeImage(2, 1, kZELPixelFormatBGRA, {3, 2, 1, 255, 6, 5, 4, 255});
    image->writePPM(path.c_str());
    EXPECT_EQ(zeltest::readFile(path), "P3\n2 1\n255\n1 2 3 4 5 6 \n");
    image->release();

    // A larger picture in each format, decoded by ffmpeg to RGB and compared.
    struct {
        uint32_t format;
        int red, green, blue;
    } const formats[] = {
        {kZELPixelFormatBGRA, 2, 1, 0},
        {kZELPixelFormatRGBA, 0, 1, 2},
        {kZELPixelFormatARGB, 1, 2, 3},
    };
    for (auto const& f : formats) {
        ZELImage picture(5, 3, f.format, 4, nullptr);
        std::vector<unsigned char> rgb;
        for (int i = 0; i < 15; ++i) {
            unsigned char* p = picture.m_data + i * 4;
            p[f.red] = static_cast<unsigned char>(i * 17);
            p[f.green] = static_cast<unsigned char>(255 - i);
            p[f.blue] = static_cast<unsigned char>(i * 3 + 1);
            rgb.insert(rgb.end(), {p[f.red], p[f.green], p[f.blue]});
        }
        std::string ppm = dir.file("picture.ppm");
        std::string raw = dir.file("picture.rgb");
        picture.writePPM(ppm.c_str());
        auto result = zeltest::run({"ffmpeg", "-v", "error", "-y", "-i", ppm, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        std::string decoded = zeltest::readFile(raw);
        EXPECT_EQ(std::vector<unsigned char>(decoded.begin(), decoded.end()), rgb) << std::hex << f.format;
    }

    ZELImage unknown(1, 1, 0x79757679, 4, nullptr);
    unknown.writePPM(path.c_str());
    EXPECT_EQ(zeltest::readFile(path), "P3\n1 1\n255\n\n");
    ZELImage().writePPM((dir.path() + "/missing/dir/x.ppm").c_str()); // nothing to open: no crash
}

} // namespace
