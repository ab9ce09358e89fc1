#include "codec/VeskSession.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// One block row of a 20 x 20 BGRA picture (blocks 16 and 4 pixels wide).
struct RowFixture {
    static constexpr int kW = 20, kH = 20, kBpp = 4, kRowBytes = kW * kBpp;
    InterlacedRowInfo store{3, 2, 0, 1}; // one worker owning all three block rows
    Bytes a = picture(1), b = picture(2);
    Bytes out = Bytes(ZELCapture::codec::rowBufferBytes(2));
    unsigned char types[2] = {9, 9};
    unsigned char pending[2] = {1, 1};

    static Bytes picture(unsigned seed)
    {
        std::mt19937 rng(seed);
        Bytes p(kW * kH * kBpp);
        for (auto& v : p)
            v = static_cast<unsigned char>(rng());
        return p;
    }
};

} // namespace

TEST(VeskSession, NormalModeBlockChoices)
{
    struct Case {
        const char* name;
        bool withB, sameAsA;
        DirtyRects rects;
        Bytes types;
        bool empty;
    } cases[] = {{"no reference: every block, type 1", false, false, {}, {1, 1}, false},
                 {"equal reference: nothing", true, true, {}, {0, 0}, true},
                 {"empty list: nothing", true, false, {true, {}}, {0, 0}, true},
                 {"rectangle over the narrow block", true, false, {true, {{17, 0, 2, 2}}}, {0, 1}, false}};
    for (auto const& c : cases) {
        RowFixture f;
        VeskCompressorSession s(f.kW, f.kH, f.kRowBytes, kPixelFormatBGRA, &f.store, nullptr, false);
        const unsigned char* b = c.withB ? (c.sameAsA ? f.a.data() : f.b.data()) : nullptr;
        int n = s.encodeBlockRow(f.a.data(), b, f.out.data(), f.types, f.pending, c.rects, 0);
        EXPECT_EQ(Bytes(f.types, f.types + 2), c.types) << c.name;
        EXPECT_EQ(n == 0, c.empty) << c.name;
        EXPECT_EQ(f.pending[0] | f.pending[1], 0) << c.name;
    }
}

TEST(VeskSession, LookAheadModeBlockChoices)
{
    RowFixture f;
    VeskCompressorSession s(f.kW, f.kH, f.kRowBytes, kPixelFormatBGRA, &f.store, nullptr, true);
    // First frame: every block pending; block 1 also differs in the next frame a.
    Bytes next = f.b;
    std::copy(f.a.begin(), f.a.begin() + 64, next.begin()); // block 0 of row 0 equal
    for (int y = 1; y < 8; ++y)
        std::copy(f.a.begin() + y * f.kRowBytes, f.a.begin() + y * f.kRowBytes + 64, next.begin() + y * f.kRowBytes);
    int n = s.encodeBlockRow(next.data(), f.a.data(), f.out.data(), f.types, f.pending, DirtyRects{}, 0);
    EXPECT_GT(n, 0);
    EXPECT_EQ(Bytes(f.types, f.types + 2), (Bytes{1, 2}));
    EXPECT_EQ(Bytes(f.pending, f.pending + 2), (Bytes{0, 1}));
    // No next frame: the pending block is coded at type 1 and nothing stays pending.
    n = s.encodeBlockRow(nullptr, f.a.data(), f.out.data(), f.types, f.pending, DirtyRects{}, 0);
    EXPECT_GT(n, 0);
    EXPECT_EQ(Bytes(f.types, f.types + 2), (Bytes{0, 1}));
    EXPECT_EQ(Bytes(f.pending, f.pending + 2), (Bytes{0, 0}));
}

TEST(VeskSession, RowsDecodeBackAndEmptyRowsConsumeNothing)
{
    RowFixture f;
    VeskCompressorSession enc(f.kW, f.kH, f.kRowBytes, kPixelFormatBGRA, &f.store, nullptr, false);
    VeskDecompressorSession dec(f.kW, f.kH, f.kRowBytes, kPixelFormatBGRA, &f.store, nullptr);
    dec.setQuantizationLevels(enc.quantizationHi(), enc.quantizationLo());
    // The last block row is 4 pixels high.
    const int row = 2;
    unsigned char* a = f.a.data() + row * 8 * f.kRowBytes;
    int n = enc.encodeBlockRow(a, nullptr, f.out.data(), f.types, f.pending, DirtyRects{}, row);
    Bytes picture(f.a.size(), 0x33);
    EXPECT_EQ(dec.decodeBlockRow(f.out.data(), n, picture.data() + row * 8 * f.kRowBytes, f.types, row), n);
    for (size_t i = 0; i < static_cast<size_t>(row * 8 * f.kRowBytes); ++i)
        ASSERT_EQ(picture[i], 0x33) << i; // rows above the block row untouched
    unsigned char none[2] = {0, 0};
    EXPECT_EQ(dec.decodeBlockRow(nullptr, 0, picture.data(), none, 0), 0);
    // Cut short, the row is rejected.
    EXPECT_EQ(dec.decodeBlockRow(f.out.data(), n / 2, picture.data() + row * 8 * f.kRowBytes, f.types, row), -1);
}

TEST(VeskSession, QuantiserRecordsFollowTheLevels)
{
    RowFixture f;
    VeskCompressorSession s(f.kW, f.kH, f.kRowBytes, kPixelFormatBGRA, &f.store, nullptr, false);
    EXPECT_EQ(s.quantizationHi(), 3);
    EXPECT_EQ(s.quantizationLo(), 7);
    s.setQuantizationLevels(2, 8);
    EXPECT_EQ(s.quantizationHi(), 2);
    EXPECT_EQ(s.quantizationLo(), 8);
    EXPECT_EQ(s.blockFunctions().bytesPerPixel, 4);
    VeskCompressorSession none(f.kW, f.kH, f.kRowBytes, static_cast<_PixelFormat>(9), &f.store, nullptr, false);
    EXPECT_EQ(none.blockFunctions().blockEqual, nullptr);
    EXPECT_EQ(none.blockFunctions().encode, nullptr);
}
