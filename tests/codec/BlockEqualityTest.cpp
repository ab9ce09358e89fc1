#include "codec/BlockEquality.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Comparer = int (*)(const unsigned char*, int, const unsigned char*, int, int, int);

struct Depth {
    const char* name;
    Comparer compare;
    int bytesPerPixel;
};

const Depth kDepths[] = {{"32bpp", zel_block_equal_16x8_32bpp_partial, 4},
                         {"24bpp", zel_block_equal_16x8_24bpp_partial, 3},
                         {"16bpp", zel_block_equal_16x8_16bpp_partial, 2}};

// Two images of `rows` rows, the block at (x, y) = (3, 1), the second image
// with a different pitch; bytes outside the block differ on purpose.
struct ImagePair {
    int bpp, rowBytesA, rowBytesB, rows;
    std::vector<unsigned char> a, b;
    ImagePair(int bytesPerPixel, int rowCount, std::mt19937& rng)
        : bpp(bytesPerPixel), rowBytesA(bpp * 24 + 3), rowBytesB(bpp * 21 + 1), rows(rowCount),
          a(static_cast<size_t>(rowBytesA) * rows), b(static_cast<size_t>(rowBytesB) * rows)
    {
        for (auto& v : a)
            v = static_cast<unsigned char>(rng());
        for (auto& v : b)
            v = static_cast<unsigned char>(rng());
        for (int y = 0; y < rows; ++y)
            std::memcpy(blockB(y), blockA(y), static_cast<size_t>(16 * bpp));
    }
    unsigned char* blockA(int y) { return a.data() + y * rowBytesA + 3 * bpp; }
    unsigned char* blockB(int y) { return b.data() + y * rowBytesB + 3 * bpp; }
};

} // namespace

TEST(BlockEquality, OutOfRangeSizesReadNothingAndAnswerEqual)
{
    for (auto const& d : kDepths)
        for (auto [w, h] : {std::pair{0, 8}, {17, 8}, {-1, 8}, {16, 0}, {16, -1}, {1 << 30, 8}})
            EXPECT_EQ(d.compare(nullptr, 64, nullptr, 64, w, h), 1) << d.name << " " << w << "x" << h;
}

TEST(BlockEquality, AgreesWithMemcmpForEveryWidthHeightAndDifferencePosition)
{
    std::mt19937 rng(7);
    for (auto const& d : kDepths) {
        ImagePair images(d.bytesPerPixel, 9, rng);
        for (int w = 1; w <= 16; ++w)
            for (int h = 1; h <= 9; ++h) {
                ASSERT_EQ(d.compare(images.blockA(0), images.rowBytesA, images.blockB(0), images.rowBytesB, w, h), 1)
                    << d.name << " " << w << "x" << h;
                // A change in any byte of the block is found; just outside it is not.
                for (int y = 0; y < h; ++y)
                    for (int byte = 0; byte <= w * d.bytesPerPixel; ++byte) {
                        unsigned char& target = images.blockB(y)[byte];
                        target ^= 0x80;
                        bool inside = byte < w * d.bytesPerPixel;
                        EXPECT_EQ(d.compare(images.blockA(0), images.rowBytesA, images.blockB(0),
                                            images.rowBytesB, w, h),
                                  inside ? 0 : 1)
                            << d.name << " " << w << "x" << h << " row " << y << " byte " << byte;
                        // The answer does not depend on the order of the images.
                        EXPECT_EQ(d.compare(images.blockB(0), images.rowBytesB, images.blockA(0),
                                            images.rowBytesA, w, h),
                                  inside ? 0 : 1);
                        target ^= 0x80;
                    }
            }
    }
}

TEST(BlockEquality, EdgeCases)
{
    std::mt19937 rng(3);
    // Only the alpha byte of the last pixel differs.
    ImagePair rgba(4, 8, rng);
    rgba.blockB(7)[15 * 4 + 3] ^= 1;
    EXPECT_EQ(zel_block_equal_16x8_32bpp_partial(rgba.blockA(0), rgba.rowBytesA, rgba.blockB(0), rgba.rowBytesB, 16, 8), 0);
    // Only the spare top bit of one 16-bit pixel differs.
    ImagePair bgr555(2, 8, rng);
    bgr555.blockB(4)[2 * 9 + 1] ^= 0x80;
    EXPECT_EQ(zel_block_equal_16x8_16bpp_partial(bgr555.blockA(0), bgr555.rowBytesA, bgr555.blockB(0), bgr555.rowBytesB, 16, 8), 0);
    // A difference in pixel 16 is found with width 16 and ignored with width 15.
    ImagePair rgb(3, 8, rng);
    rgb.blockB(2)[15 * 3] ^= 4;
    EXPECT_EQ(zel_block_equal_16x8_24bpp_partial(rgb.blockA(0), rgb.rowBytesA, rgb.blockB(0), rgb.rowBytesB, 16, 8), 0);
    EXPECT_EQ(zel_block_equal_16x8_24bpp_partial(rgb.blockA(0), rgb.rowBytesA, rgb.blockB(0), rgb.rowBytesB, 15, 8), 1);
}

TEST(BlockEquality, NegativeRowBytesWalkUpwardsFromTheFirstPixel)
{
    std::mt19937 rng(5);
    for (auto const& d : kDepths) {
        ImagePair images(d.bytesPerPixel, 8, rng);
        // Start at the last row and walk up; the rows above the start are the block.
        EXPECT_EQ(d.compare(images.blockA(7), -images.rowBytesA, images.blockB(7), -images.rowBytesB, 16, 8), 1);
        images.blockB(0)[0] ^= 1; // the 8th row walked
        EXPECT_EQ(d.compare(images.blockA(7), -images.rowBytesA, images.blockB(7), -images.rowBytesB, 16, 8), 0);
        EXPECT_EQ(d.compare(images.blockA(7), -images.rowBytesA, images.blockB(7), -images.rowBytesB, 16, 7), 1);
    }
}

TEST(BlockEquality, FixedSizeComparers)
{
    struct Case {
        int (*compare)(const unsigned char*, const unsigned char*);
        int bytes;
    } cases[] = {{compare_3_bytes, 3}, {compare_9_bytes, 9}, {compare_12_bytes, 12},
                 {compare_16_bytes, 16}, {compare_21_bytes, 21}, {compare_45_bytes, 45}};
    for (auto const& c : cases) {
        std::vector<unsigned char> a(c.bytes + 1, 0x5A), b(c.bytes + 1, 0x5A);
        b[c.bytes] = 0; // past the end: ignored
        EXPECT_EQ(c.compare(a.data(), b.data()), 1) << c.bytes;
        for (int i = 0; i < c.bytes; ++i) {
            b[i] = 0x5B;
            EXPECT_EQ(c.compare(a.data(), b.data()), 0) << c.bytes << " byte " << i;
            b[i] = 0x5A;
        }
    }
}
