// Independent check of the forward conversion: ffmpeg's BT.601 conversion to
// yuv444p of the same picture agrees with every encoder within 1 per sample.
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

} // namespace
