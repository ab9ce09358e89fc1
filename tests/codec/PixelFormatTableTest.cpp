#include "codec/PixelFormatTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using ZELCapture::codec::Variant;

namespace {

constexpr Variant kVariants[] = {Variant::Plain, Variant::SSE2, Variant::SSSE3};

bool canRun(Variant v) { return v != Variant::SSSE3 || has_ssse3(); }

TEST(BlockFunctionTable, RowsInSearchOrderWithTheirDirections)
{
    struct Expect {
        int32_t format;
        bool encodes, decodes;
    };
    const Expect rows[] = {{1, true, true}, {3, true, true}, {2, false, true}, {4, true, true},
                           {5, true, true}, {6, true, false}, {7, true, false}};
    for (int i = 0; i < kBlockFunctionTableRows; ++i) {
        const BlockFunctionTableRow& row = blockFunctionTable[i];
        EXPECT_EQ(row.format, rows[i].format) << "row " << i;
        EXPECT_NE(row.blockEqual, nullptr);
        EXPECT_EQ(findBlockFunctions(_PixelFormat(row.format)), &row);
        for (Variant v : kVariants) {
            EXPECT_EQ(encoderFor(row, v) != nullptr, rows[i].encodes) << "format " << row.format;
            EXPECT_EQ(decoderFor(row, v) != nullptr, rows[i].decodes) << "format " << row.format;
        }
    }
    for (int32_t none : {0, 8, -1})
        EXPECT_EQ(findBlockFunctions(_PixelFormat(none)), nullptr) << none;
}

// Every column of a row computes the row's plain result, and the row's block
// comparer looks at exactly its pixel size.
TEST(BlockFunctionTable, EveryColumnAgreesWithThePlainOne)
{
    std::mt19937 rng(17);
    for (const BlockFunctionTableRow& row : blockFunctionTable) {
        const int bpp = pixelFormatBytesPerPixel(_PixelFormat(row.format));
        const int stride = 16 * bpp;
        std::vector<unsigned char> pixels(std::size_t(stride) * 8);
        for (auto& b : pixels)
            b = static_cast<unsigned char>(rng());

        std::vector<unsigned char> other = pixels;
        EXPECT_EQ(row.blockEqual(pixels.data(), stride, other.data(), stride, 16, 8), 1);
        other[std::size_t(stride) * 7 + std::size_t(stride) - 1] ^= 1; // last byte of the last pixel
        EXPECT_EQ(row.blockEqual(pixels.data(), stride, other.data(), stride, 16, 8), 0) << "format " << row.format;

        if (row.encodePlain) {
            YUVBlock16x8 expected;
            row.encodePlain(pixels.data(), stride, expected);
            for (Variant v : kVariants) {
                if (!canRun(v))
                    continue;
                YUVBlock16x8 actual;
                encoderFor(row, v)(pixels.data(), stride, actual);
                EXPECT_EQ(std::memcmp(&expected, &actual, sizeof actual), 0) << "format " << row.format;
            }
        }
        if (row.decodePlain) {
            YUVBlock16x8 block;
            std::memcpy(&block, pixels.data(), sizeof block); // 384 bytes of the 512 or more
            for (unsigned char& y : block.y)
                y = static_cast<unsigned char>(16 + y % 224);
            std::vector<unsigned char> expected(pixels.size()), actual(pixels.size());
            row.decodePlain(expected.data(), stride, block);
            for (Variant v : kVariants) {
                if (!canRun(v))
                    continue;
                decoderFor(row, v)(actual.data(), stride, block);
                EXPECT_EQ(actual, expected) << "format " << row.format;
            }
        }
    }
}

} // namespace
