#include "codec/BlockTypeMap.h"
#include "codec/DirtyRects.h"
#include "codec/InterlacedRowInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

Bytes coded(Bytes const& map)
{
    Bytes out(4 + map.size());
    out.resize(static_cast<size_t>(compressBlockHeader(out.data(), map.data(), static_cast<int>(map.size()))));
    return out;
}

// A heap copy of exactly the given bytes, so reads past them are caught.
std::unique_ptr<unsigned char[]> exactCopy(Bytes const& b)
{
    std::unique_ptr<unsigned char[]> p(new unsigned char[b.empty() ? 1 : b.size()]);
    std::copy(b.begin(), b.end(), p.get());
    return p;
}

} // namespace

TEST(BlockTypeMap, CodedExamples)
{
    struct Case {
        const char* name;
        Bytes map, expected;
    } cases[] = {{"empty", {}, {0, 0, 0, 0}},
                 {"mixed", {0, 1, 2, 1, 1, 0}, {5, 0, 0, 0, 0x01, 0x41, 0x81, 0x42, 0x01}},
                 {"64 of type 2", Bytes(64, 2), {2, 0, 0, 0, 0xBF, 0x81}},
                 {"130 of type 2", Bytes(130, 2), {3, 0, 0, 0, 0xBF, 0xBF, 0x84}}};
    for (auto const& c : cases) {
        EXPECT_EQ(coded(c.map), c.expected) << c.name;
        Bytes back(c.map.size() + 1, 0xEE);
        auto in = exactCopy(c.expected);
        int count = static_cast<int>(c.map.size());
        EXPECT_EQ(decompressBlockHeaderSafe(in.get(), 2 * count, back.data(), count), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Bytes(back.begin(), back.begin() + count), c.map) << c.name;
        EXPECT_EQ(back[count], 0xEE) << c.name; // nothing past the map
        std::fill(back.begin(), back.end(), 0xEE);
        EXPECT_EQ(decompressBlockHeader(in.get(), back.data(), count), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Bytes(back.begin(), back.begin() + count), c.map);
        BlockHeaderCompressor bhc;
        Bytes runs(c.map.size() + 1);
        int n = bhc.compress(c.map.data(), count, runs.data(), INT_MAX);
        EXPECT_EQ(Bytes(runs.begin(), runs.begin() + n), Bytes(c.expected.begin() + 4, c.expected.end()));
        EXPECT_EQ(bhc.decompressSafe(runs.data(), n, back.data(), count), count);
        EXPECT_EQ(bhc.decompress(runs.data(), n, back.data(), count), count);
    }
}

TEST(BlockTypeMap, RandomMapsRoundTrip)
{
    std::mt19937 rng(4);
    for (int i = 0; i < 200; ++i) {
        Bytes map(1 + rng() % 500);
        int runLength = 1 + static_cast<int>(rng() % 100);
        for (size_t k = 0; k < map.size(); ++k)
            map[k] = static_cast<unsigned char>((k / runLength + rng() % 2 * (rng() % 7 == 0)) % 3);
        Bytes c = coded(map);
        Bytes back(map.size());
        ASSERT_EQ(decompressBlockHeaderSafe(c.data(), static_cast<int>(2 * map.size()), back.data(),
                                            static_cast<int>(map.size())),
                  static_cast<int>(c.size()));
        ASSERT_EQ(back, map);
    }
}

TEST(BlockTypeMap, SafeReaderRejectsBadMaps)
{
    const Bytes map = {0, 1, 2, 1, 1, 0};
    struct Case {
        const char* name;
        Bytes input;
        int maxRuns, count;
        bool writesNothing;
    } cases[] = {
        {"one entry short", {5, 0, 0, 0, 0x01, 0x41, 0x81, 0x42, 0x00}, 12, 6, false},
        {"one entry too many", {5, 0, 0, 0, 0x01, 0x41, 0x81, 0x42, 0x02}, 12, 6, false},
        {"run count above maxRuns", {5, 0, 0, 0, 0x01, 0x41, 0x81, 0x42, 0x01}, 4, 6, true},
        {"huge run count", {0xFF, 0xFF, 0xFF, 0xFF}, INT_MAX, 6, true},
        {"no runs for a non-empty map", {0, 0, 0, 0}, 12, 6, false},
        {"a run of 63 into a map of 6", {1, 0, 0, 0, 0x7F}, 12, 6, true},
    };
    for (auto const& c : cases) {
        Bytes out(8, 0xEE);
        auto in = exactCopy(c.input);
        EXPECT_EQ(decompressBlockHeaderSafe(in.get(), c.maxRuns, out.data(), c.count), -1) << c.name;
        if (c.writesNothing) {
            EXPECT_EQ(out, Bytes(8, 0xEE)) << c.name;
        }
        EXPECT_EQ(out[6], 0xEE) << c.name;
    }
    // A run of length 0 writes nothing and is accepted.
    Bytes withZeroRun = {3, 0, 0, 0, 0x43, 0x80, 0x43};
    Bytes out(6);
    EXPECT_EQ(decompressBlockHeaderSafe(withZeroRun.data(), 12, out.data(), 6), 7);
    EXPECT_EQ(out, Bytes(6, 1));
    // The unchecked reader now stops at the map's end as well.
    Bytes tooLong = {1, 0, 0, 0, 0x7F};
    Bytes small(6, 0xEE), guard = small;
    EXPECT_EQ(decompressBlockHeader(tooLong.data(), small.data(), 6), -1);
    EXPECT_EQ(small, guard);
    BlockHeaderCompressor bhc;
    const unsigned char runs[] = {0x41, 0x41};
    EXPECT_EQ(bhc.decompress(runs, 2, small.data(), 1), -1);
    EXPECT_EQ(bhc.decompressSafe(runs, 2, small.data(), 3), -1);
    EXPECT_EQ(bhc.decompressSafe(runs, 0, small.data(), 0), 0);
    EXPECT_EQ(bhc.decompressSafe(runs, 0, small.data(), 1), -1);
}

TEST(ByteRunLength, Examples)
{
    const unsigned char a = 0x61;
    struct Case {
        size_t run;
        Bytes expected;
    } cases[] = {{1, {a}},
                 {2, {a, a, 0x00}},
                 {3, {a, a, 0x01}},
                 {257, {a, a, 0xFF}},
                 {258, {a, a, 0xFF, a}},
                 {600, {a, a, 0xFF, a, a, 0xFF, a, a, 0x54}}};
    RLECompressor rle;
    for (auto const& c : cases) {
        Bytes in(c.run, a), out((c.run * 3 + 1) / 2 + 1);
        int n = rle.compress(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.expected) << c.run;
        Bytes back(c.run);
        auto exact = exactCopy(c.expected);
        EXPECT_EQ(rle.decompress(exact.get(), static_cast<int>(c.expected.size()), back.data(), static_cast<int>(c.run)),
                  static_cast<int>(c.run));
        EXPECT_EQ(back, in) << c.run;
        // One byte less room than the data: refused, nothing written past it.
        Bytes tight(c.run - 1 + 1, 0xEE);
        EXPECT_EQ(rle.decompress(exact.get(), static_cast<int>(c.expected.size()), tight.data(), static_cast<int>(c.run - 1)), -1);
        EXPECT_EQ(tight.back(), 0xEE);
    }
    Bytes out(4);
    EXPECT_EQ(rle.compress(nullptr, 0, out.data(), 4), 0);
    EXPECT_EQ(rle.decompress(nullptr, 0, out.data(), 4), 0);
}

TEST(ByteRunLength, RandomBuffersRoundTripThroughTheWrappers)
{
    std::mt19937 rng(8);
    for (int i = 0; i < 100; ++i) {
        Bytes in(rng() % 2000);
        for (auto& b : in)
            b = static_cast<unsigned char>(rng() % 3 ? 7 : rng() % 4);
        Bytes packed(4 + (in.size() * 3 + 1) / 2);
        int n = rleCompressBuffer(packed.data(), in.data(), static_cast<int>(in.size()));
        Bytes back(in.size());
        ASSERT_EQ(rleDecompressBuffer(packed.data(), back.data(), static_cast<int>(back.size())), n);
        ASSERT_EQ(back, in);
        BlockDataHeader header{in.data(), static_cast<int32_t>(in.size()), 1};
        ASSERT_EQ(rleCompressBlockDataHeader(packed.data(), header), n);
        BlockDataHeader target{back.data(), 1, static_cast<int32_t>(back.size())};
        ASSERT_EQ(rleDecompressBlockDataHeader(packed.data(), target), n);
    }
}

TEST(ByteRunLength, TruncatedAndOversizedInputsStayInsideTheirBuffers)
{
    std::mt19937 rng(6);
    RLECompressor rle;
    Bytes in(300);
    for (auto& b : in)
        b = static_cast<unsigned char>(rng() % 2 ? 9 : rng());
    Bytes packed((in.size() * 3 + 1) / 2);
    packed.resize(static_cast<size_t>(rle.compress(in.data(), static_cast<int>(in.size()), packed.data(), INT_MAX)));
    for (size_t length = 0; length <= packed.size(); ++length) {
        auto exact = exactCopy(Bytes(packed.begin(), packed.begin() + length));
        std::unique_ptr<unsigned char[]> out(new unsigned char[in.size()]);
        int n = rle.decompress(exact.get(), static_cast<int>(length), out.get(), static_cast<int>(in.size()));
        ASSERT_GE(n, 0) << length;
        ASSERT_LE(n, static_cast<int>(in.size()));
        EXPECT_TRUE(std::equal(out.get(), out.get() + n, in.begin())) << length;
    }
    // Counts that expand beyond the output are refused.
    const unsigned char bomb[] = {1, 1, 0xFF, 2, 2, 0xFF};
    std::unique_ptr<unsigned char[]> out(new unsigned char[514]);
    EXPECT_EQ(rle.decompress(bomb, 6, out.get(), 300), -1);
    EXPECT_EQ(rle.decompress(bomb, 6, out.get(), 514), 514);
}

TEST(DirtyRectsMarking, Columns)
{
    struct Case {
        const char* name;
        DirtyRects rects;
        int blockRow;
        Bytes expected;
    } cases[] = {
        {"no rectangles given", {false, {}}, 3, Bytes(5, 1)},
        {"an empty list", {true, {}}, 0, Bytes(5, 0)},
        {"x 15 width 2", {true, {{15, 0, 2, 1}}}, 0, {1, 1, 0, 0, 0}},
        {"x 16 width 16", {true, {{16, 0, 16, 1}}}, 0, {0, 1, 0, 0, 0}},
        {"y 8 height 8 in row 1", {true, {{0, 8, 16, 8}}}, 1, {1, 0, 0, 0, 0}},
        {"y 8 height 8 in row 0", {true, {{0, 8, 16, 8}}}, 0, Bytes(5, 0)},
        {"y 8 height 8 in row 2", {true, {{0, 8, 16, 8}}}, 2, Bytes(5, 0)},
        {"right of the frame", {true, {{500, 0, 10, 8}}}, 0, {0, 0, 0, 0, 1}},
        {"left of the frame", {true, {{-100, 0, 10, 8}}}, 0, {1, 0, 0, 0, 0}},
        {"two rectangles", {true, {{0, 0, 1, 1}, {40, 7, 30, 1}}}, 0, {1, 0, 1, 1, 1}},
        {"huge sizes", {true, {{INT_MAX - 4, -10, INT_MAX, INT_MAX}}}, 0, {0, 0, 0, 0, 1}},
    };
    for (auto const& c : cases) {
        Bytes flags(6, 0xEE);
        c.rects.initBlockType16x8(c.blockRow, flags.data(), 5);
        EXPECT_EQ(Bytes(flags.begin(), flags.begin() + 5), c.expected) << c.name;
        EXPECT_EQ(flags[5], 0xEE) << c.name;
    }
}

TEST(InterlacedRowInfoStore, SlotsCopyInAndOut)
{
    InterlacedRowInfo store(10, 3, 1); // block rows 1, 5, 9
    EXPECT_EQ(store.m_rows, 3);
    EXPECT_EQ(InterlacedRowInfo(10, 3, 2).m_rows, 2);
    EXPECT_EQ(InterlacedRowInfo(2, 3, 3).m_rows, 0);
    EXPECT_TRUE(std::all_of(store.m_pending.get(), store.m_pending.get() + 9, [](unsigned char p) { return p == 1; }));
    Bytes a = {1, 2, 3}, b = {9, 8, 7, 6};
    store.Copy(a.data(), 0, 3, 0);
    store.Copy(b.data(), 3, 4, 1);
    store.Copy(nullptr, 7, 0, 2);
    Bytes out(4);
    EXPECT_EQ(store.CopyRowTo(out.data(), 1), 4);
    EXPECT_EQ(out, b);
    EXPECT_EQ(store.CopyRowTo(out.data(), 0), 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), a);
    EXPECT_EQ(store.CopyRowTo(out.data(), 2), 0);
    EXPECT_TRUE(store.fits(0, static_cast<long long>(store.dataBytes())));
    EXPECT_FALSE(store.fits(1, static_cast<long long>(store.dataBytes())));
    EXPECT_FALSE(store.fits(-1, 1));
}
