// Change detection and bitmap patches: what a changed frame becomes, checked
// on the patches and on the movie, whose every frame swf_check.py renders and
// compares with the frames given.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "support/SWFProbe.h"
#include "flash/writer/WriterTestKit.h"

using writertest::Picture;
using writertest::WriterMovie;

namespace {

struct Rect {
    int left, top, right, bottom;
    bool operator==(Rect const& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::ostream& operator<<(std::ostream& os, Rect const& r)
{
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

std::vector<Rect> patchesOf(CSWFWriter const& writer)
{
    std::vector<Rect> out;
    for (int i = 0; i < writer.PatchCount(); ++i) {
        CRect p = writer.Patch(i);
        out.push_back({p.left, p.top, p.right, p.bottom});
    }
    return out;
}

struct ChangeCase {
    const char* name;
    std::vector<std::pair<int, int>> pixels; // changed pixels (x, y)
    std::vector<Rect> patches;
    uint32_t colour = 0xFFFFFFFFu;
};

std::ostream& operator<<(std::ostream& os, ChangeCase const& c)
{
    return os << c.name;
}

class Patches : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(Patches, CutTheChangeBoxAndShowTheFrameExactly)
{
    ChangeCase const& c = GetParam();
    WriterMovie movie(200, 150);
    Picture base(200, 150, 0xFF102030u);
    ASSERT_EQ(movie.frame(base), 0);
    Picture changed = base;
    for (auto [x, y] : c.pixels)
        changed.set(x, y, c.colour);
    ASSERT_EQ(movie.frame(changed), 0);
    EXPECT_EQ(patchesOf(movie.writer), c.patches);

    zeltest::SWFCheck check = movie.finish();
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.comparedFrames, 2);
    EXPECT_EQ(check.matchedFrames, 2) << (check.mismatches.empty() ? "" : check.mismatches[0]);
}

std::vector<std::pair<int, int>> block(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.push_back({x, y});
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Patches,
    ::testing::Values(
        ChangeCase{"OnePixel", {{10, 20}}, {{10, 20, 11, 21}}},
        ChangeCase{"Box96x96", block(5, 5, 101, 101), {{5, 5, 101, 101}}},
        ChangeCase{"Corners97x96", {{0, 0}, {96, 95}}, {{0, 0, 1, 1}, {96, 95, 97, 96}}},
        ChangeCase{"FourCorners", {{3, 4}, {150, 4}, {3, 140}, {150, 140}},
                   {{3, 4, 4, 5}, {150, 4, 151, 5}, {3, 140, 4, 141}, {150, 140, 151, 141}}},
        ChangeCase{"Strip200x4", block(0, 50, 200, 54), {{0, 50, 200, 54}}},
        ChangeCase{"AlphaOnly", {{3, 4}}, {{3, 4, 4, 5}}, 0x00102030u}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Patches, AOnePixelChangeIsOneBitmapPixelAtItsPlace)
{
    WriterMovie movie(64, 48);
    Picture base(64, 48);
    movie.frame(base);
    base.set(10, 20, 0xFFFF0000u);
    movie.frame(base);
    movie.writer.CloseFile(false);
    zeltest::SWFParse parse = zeltest::parseSWFWithYaswfp(movie.out);
    ASSERT_EQ(parse.error, "");
    std::vector<zeltest::SWFTag> shapes;
    for (auto const& t : parse.tags)
        if (t.name == "DefineShape3")
            shapes.push_back(t);
    ASSERT_EQ(shapes.size(), 2u);
    zeltest::SWFTag const& s = shapes[1];
    EXPECT_EQ(s.field("ShapeBounds"), "(200, 220, 400, 420)");
    EXPECT_EQ(s.field("Shapes.FillStyles.FillStyles[0].BitmapMatrix.TranslateX"), "200");
    EXPECT_EQ(s.field("Shapes.FillStyles.FillStyles[0].BitmapMatrix.TranslateY"), "400");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[0].MoveDeltaX"), "220");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[0].MoveDeltaY"), "420");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[1].DeltaX"), "-20");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[2].DeltaY"), "-20");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[3].DeltaX"), "20");
    EXPECT_EQ(s.field("Shapes.ShapeRecords[4].DeltaY"), "20");
}

TEST(Patches, PixelsShownBeforeReuseTheirBitmap)
{
    WriterMovie movie(120, 90);
    Picture base(120, 90, 0xFF204060u);
    Picture withA = base;
    withA.pattern(10, 10, 42, 42, 1);
    Picture withB = base;
    withB.pattern(10, 10, 42, 42, 2);
    for (Picture const* p : {&base, &withA, &withB, &withA, &withB, &base})
        ASSERT_EQ(movie.frame(*p), 0);
    movie.writer.CloseFile(false);
    zeltest::SWFParse parse = zeltest::parseSWFWithYaswfp(movie.out);
    ASSERT_EQ(parse.error, "");
    // The bitmap each shape fills with, frame by frame.
    std::vector<std::string> fills;
    int bitmaps = 0;
    for (auto const& t : parse.tags) {
        bitmaps += t.name == "DefineBitsLossless2";
        if (t.name == "DefineShape3")
            fills.push_back(t.field("Shapes.FillStyles.FillStyles[0].BitmapId"));
    }
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(bitmaps, 4) << "the whole frame, A, B and the background patch; A and B come back";
    EXPECT_EQ(fills[3], fills[1]) << "A again";
    EXPECT_EQ(fills[4], fills[2]) << "B again";

    zeltest::SWFCheck check = movie.finish(S_OK);
    EXPECT_EQ(check.matchedFrames, 6) << (check.mismatches.empty() ? "" : check.mismatches[0]);
}

TEST(Patches, PlacementsThatNothingShowsAnyMoreAreRemoved)
{
    WriterMovie movie(100, 80);
    Picture p(100, 80, 0xFF000000u);
    movie.frame(p);                     // depth 1: the whole frame
    p.fill(0, 0, 50, 80, 0xFF00FF00u);  // depth 2 covers the left half of depth 1
    movie.frame(p);
    p.fill(0, 0, 100, 80, 0xFF0000FFu); // depth 3 covers both
    movie.frame(p);
    p.fill(50, 0, 100, 80, 0xFFFF0000u); // depth 4 covers half of depth 3
    movie.frame(p);
    zeltest::SWFCheck check = movie.finish();
    ASSERT_EQ(check.error, "");
    auto removals = [&](int frame) {
        std::vector<int> depths;
        for (auto const& t : check.frame(frame))
            if (t.code == 28)
                depths.push_back(t.depth);
        return depths;
    };
    EXPECT_EQ(removals(2), std::vector<int>{}) << "half of depth 1 still shows";
    EXPECT_EQ(removals(3), (std::vector<int>{1, 2}));
    EXPECT_EQ(removals(4), std::vector<int>{});
    EXPECT_EQ(check.matchedFrames, 4) << (check.mismatches.empty() ? "" : check.mismatches[0]);
}

// 16-bit frames: little-endian 0RRRRRGGGGGBBBBB pixels, bottom row first.
struct Picture16 {
    Picture16(int width, int height) : w(width), h(height), pixels(size_t(width) * height, 0) {}
    void set(int x, int y, uint16_t v) { pixels[size_t(h - 1 - y) * w + x] = v; }
    // The picture as the movie shows it, in B, G, R, A top row first.
    Picture shown() const
    {
        Picture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint16_t v = pixels[size_t(h - 1 - y) * w + x];
                auto wide = [](unsigned c) { return uint32_t(c << 3 | c >> 2); };
                p.set(x, y, 0xFF000000u | wide((v >> 10) & 31) << 16 | wide((v >> 5) & 31) << 8 | wide(v & 31));
            }
        return p;
    }
    int w, h;
    std::vector<uint16_t> pixels;
};

TEST(Patches, SixteenBitPatchesAreMadeEvenWithinTheFrame)
{
    struct Case {
        int width;
        Rect patch;
    } cases[] = {{12, {6, 0, 10, 2}}, {10, {5, 0, 9, 2}}};
    for (Case const& c : cases) {
        WriterMovie movie(c.width, 4);
        Picture16 p(c.width, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < c.width; ++x)
                p.set(x, y, uint16_t((x * 3 + y * 5) << 5));
        std::vector<uint8_t> expected;
        auto feed = [&] {
            Picture shown = p.shown();
            movie.expected.insert(movie.expected.end(), shown.pixels.begin(), shown.pixels.end());
            return movie.writer.ReceiveVideoFrame(reinterpret_cast<unsigned char*>(p.pixels.data()), c.width, 4, 2,
                                                  c.width * 4 * 2, 1, nullptr, 0);
        };
        ASSERT_EQ(feed(), 0);
        for (int x = 6; x < 9; ++x) // 3 wide, rows 0 and 1
            for (int y = 0; y < 2; ++y)
                p.set(x, y, 0x7C1F);
        ASSERT_EQ(feed(), 0);
        EXPECT_EQ(patchesOf(movie.writer), std::vector<Rect>{c.patch}) << "frame " << c.width << " wide";
        zeltest::SWFCheck check = movie.finish();
        ASSERT_EQ(check.error, "");
        EXPECT_EQ(check.count(20), 2) << "16-bit frames become DefineBitsLossless";
        EXPECT_EQ(check.matchedFrames, 2) << (check.mismatches.empty() ? "" : check.mismatches[0]);
    }
}

TEST(Patches, FramesTheWriterCannotEncodeAreRefused)
{
    struct Case {
        const char* what;
        int width, height, bytesPerPixel;
    } cases[] = {{"16 bits, odd width", 9, 4, 2}, {"24 bits", 8, 4, 3}, {"8 bits", 8, 4, 1}, {"no rows", 8, 0, 4}};
    for (Case const& c : cases) {
        WriterMovie movie(c.width, c.height);
        std::vector<uint8_t> bits(size_t(c.width) * std::max(c.height, 1) * c.bytesPerPixel + 64, 0x55);
        testing::internal::CaptureStdout();
        EXPECT_EQ(movie.writer.ReceiveVideoFrame(bits.data(), c.width, c.height, c.bytesPerPixel,
                                                 c.width * c.height * c.bytesPerPixel, 1, nullptr, 0),
                  E_FAIL)
            << c.what;
        movie.writer.ReceiveVideoFrame(bits.data(), c.width, c.height, c.bytesPerPixel,
                                       c.width * c.height * c.bytesPerPixel, 1, nullptr, 0);
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.find("ShowError with Frame refused"), 0u) << c.what << ": " << said;
        EXPECT_EQ(said.find("ShowError", 1), std::string::npos) << "said once: " << said;
        EXPECT_EQ(movie.writer.FrameCount(), 0) << c.what;
    }

    WriterMovie movie(16, 8);
    ASSERT_EQ(movie.frame(Picture(16, 8)), 0);
    testing::internal::CaptureStdout();
    std::vector<uint8_t> larger(32 * 8 * 4);
    EXPECT_EQ(movie.writer.ReceiveVideoFrame(larger.data(), 32, 8, 4, 32 * 8 * 4, 1, nullptr, 0), E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("differs from the first frame"), std::string::npos);
    EXPECT_EQ(movie.writer.FrameCount(), 1);
}

} // namespace
