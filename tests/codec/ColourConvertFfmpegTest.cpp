// Independent checks of both directions: ffmpeg's BT.601 conversions between
// rgb24 and yuv444p agree with every encoder and decoder within 1 per byte.
#include "ColourConverters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace colourtest;

namespace {

// 100 x 60: the last block column is 4 pixels wide and the last block row 4
// high, so the edge-block entry is checked too. Gradients over the top half,
// noise below.
constexpr int kWidth = 100, kHeight = 60;

std::vector<unsigned char> testPictureRGB()
{
    std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
    std::mt19937 rng(42);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = rgb.data() + (y * kWidth + x) * 3;
            if (y < kHeight / 2) {
                p[0] = static_cast<unsigned char>(x * 255 / (kWidth - 1));
                p[1] = static_cast<unsigned char>(y * 255 / (kHeight / 2 - 1));
                p[2] = static_cast<unsigned char>((x * y) & 255);
            } else {
                p[0] = static_cast<unsigned char>(rng()), p[1] = static_cast<unsigned char>(rng()),
                p[2] = static_cast<unsigned char>(rng());
            }
        }
    return rgb;
}

// The picture in `f`'s layout (16-bit formats are not compared: their
// widening of 5- and 6-bit fields is the codec's own).
std::vector<unsigned char> inFormat(const std::vector<unsigned char>& rgb, const EncoderFormat& f)
{
    std::vector<unsigned char> out(std::size_t(kWidth) * kHeight * std::size_t(f.bytesPerPixel), 0x77);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        unsigned char* p = out.data() + i * f.bytesPerPixel;
        p[f.order.r] = rgb[3 * i], p[f.order.g] = rgb[3 * i + 1], p[f.order.b] = rgb[3 * i + 2];
    }
    return out;
}

// Our planes of the whole picture, block by block through the edge-block entry.
std::vector<unsigned char> encodePlanes(YUVEncodeFunction fn, const std::vector<unsigned char>& pixels, int bpp)
{
    std::vector<unsigned char> planes(std::size_t(kWidth) * kHeight * 3);
    const int stride = kWidth * bpp;
    for (int by = 0; by < kHeight; by += 8)
        for (int bx = 0; bx < kWidth; bx += 16) {
            const int w = std::min(16, kWidth - bx), h = std::min(8, kHeight - by);
            YUVBlock16x8 block;
            Partial_Encode_YUV(fn, pixels.data() + by * stride + bx * bpp, stride, block, w, h, bpp);
            for (int p = 0; p < 3; ++p)
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c)
                        planes[std::size_t(p) * kWidth * kHeight + std::size_t((by + r) * kWidth + bx + c)] =
                            block.plane(p)[r * 16 + c];
        }
    return planes;
}

TEST(ColourFfmpeg, ForwardConversionAgreesWithBT601Within1)
{
    zeltest::TempDir dir;
    const auto rgb = testPictureRGB();
    zeltest::writeFile(dir.file("in.rgb"), std::string(rgb.begin(), rgb.end()));
    const auto result = zeltest::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                      "-s", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i",
                                      dir.file("in.rgb"), "-sws_flags", "accurate_rnd+full_chroma_int+bitexact",
                                      "-pix_fmt", "yuv444p", "-f", "rawvideo", dir.file("out.yuv")});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string reference = zeltest::readFile(dir.file("out.yuv"));
    ASSERT_EQ(reference.size(), std::size_t(kWidth) * kHeight * 3);

    for (const EncoderFormat& f : encoderFormats()) {
        if (f.bytesPerPixel == 2)
            continue;
        const auto pixels = inFormat(rgb, f);
        for (const auto& variant : allVariants(f)) {
            const auto planes = encodePlanes(variant.fn, pixels, f.bytesPerPixel);
            int worst = 0;
            for (std::size_t i = 0; i < planes.size(); ++i)
                worst = std::max(worst, std::abs(int(planes[i]) - int(static_cast<unsigned char>(reference[i]))));
            EXPECT_LE(worst, 1) << variant.name;
        }
    }
}

// Samples in the ranges the encoders produce (Y 16-235, U and V 16-240).
TEST(ColourFfmpeg, InverseConversionAgreesWithBT601Within1)
{
    std::mt19937 rng(5);
    const std::size_t n = std::size_t(kWidth) * kHeight;
    std::vector<unsigned char> planes(n * 3);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<unsigned char>(16 + rng() % (i < n ? 220 : 225));

    zeltest::TempDir dir;
    zeltest::writeFile(dir.file("in.yuv"), std::string(planes.begin(), planes.end()));
    const auto result = zeltest::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv444p",
                                      "-s", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i",
                                      dir.file("in.yuv"), "-sws_flags", "accurate_rnd+full_chroma_int+bitexact",
                                      "-pix_fmt", "rgb24", "-f", "rawvideo", dir.file("out.rgb")});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string reference = zeltest::readFile(dir.file("out.rgb"));
    ASSERT_EQ(reference.size(), n * 3);

    for (const DecoderFormat& f : decoderFormats()) {
        const int bpp = f.bytesPerPixel, stride = kWidth * bpp;
        for (const auto& variant : allVariants(f)) {
            std::vector<unsigned char> picture(n * std::size_t(bpp));
            for (int by = 0; by < kHeight; by += 8)
                for (int bx = 0; bx < kWidth; bx += 16) {
                    const int w = std::min(16, kWidth - bx), h = std::min(8, kHeight - by);
                    YUVBlock16x8 block;
                    for (int p = 0; p < 3; ++p)
                        for (int r = 0; r < 8; ++r)
                            for (int c = 0; c < 16; ++c)
                                block.plane(p)[r * 16 + c] =
                                    planes[std::size_t(p) * n + std::size_t(std::min(by + r, kHeight - 1) * kWidth +
                                                                            std::min(bx + c, kWidth - 1))];
                    Partial_Decode_YUV(variant.fn, picture.data() + by * stride + bx * bpp, stride, block, w, h, bpp);
                }
            int worst = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = picture.data() + i * std::size_t(bpp);
                const int got[3] = {p[f.order.r], p[f.order.g], p[f.order.b]};
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(worst, std::abs(got[ch] - int(static_cast<unsigned char>(reference[3 * i + std::size_t(ch)]))));
            }
            EXPECT_LE(worst, 1) << variant.name;
        }
    }
}

} // namespace
