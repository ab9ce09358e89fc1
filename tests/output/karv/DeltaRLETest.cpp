#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "KARVTestKit.h"

using namespace karvtest;
using ZELCapture::DirtyRectUtil;

namespace {

// Named pixels of the golden streams: memory bytes B, G, R and an alpha the
// 3-byte layouts leave out.
const std::map<std::string, uint32_t>& names()
{
    static const std::map<std::string, uint32_t> table = [] {
        std::map<std::string, uint32_t> t{
            {"P", pixel(0x10, 0x20, 0x30, 0x80)}, {"X", pixel(0xF1, 0xF2, 0xF3, 0x81)},
            {"A", pixel(0x01, 0x02, 0x03, 0x82)}, {"B", pixel(0x11, 0x12, 0x13, 0x83)},
            {"C", pixel(0x21, 0x22, 0x23, 0x84)}, {"D", pixel(0x31, 0x32, 0x33, 0x85)},
            {"E", pixel(0x41, 0x42, 0x43, 0x86)},
        };
        for (int i = 0; i < 26; ++i) // a .. z: all different
            t[std::string(1, char('a' + i))] = pixel(0x50, static_cast<unsigned char>(i), 0x60, 0x87);
        return t;
    }();
    return table;
}

// Rows of one-letter pixel names.
Picture pictureOf(std::vector<std::string> const& rows)
{
    Picture p(int(rows.front().size()), int(rows.size()));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.set(x, y, names().at(std::string(1, rows[size_t(y)][size_t(x)])));
    return p;
}

std::vector<unsigned char> code32(const Picture* previous, Picture const& current, DirtyRectUtil::PixelRect r,
                                  unsigned mask)
{
    std::vector<unsigned char> out(DeltaRLE::maxCompressedSize(r.width, r.height, DeltaRLE::storedBytes32(mask)));
    const size_t n = DeltaRLE::compress32(previous ? previous->bytes.data() : nullptr, current.bytes.data(),
                                          current.width, current.height, r.x, r.y, r.width, r.height, out.data(),
                                          mask);
    out.resize(n);
    return out;
}

struct Golden {
    const char* name;
    std::vector<std::string> previous; // empty: key coding
    std::vector<std::string> current;
    DirtyRectUtil::PixelRect rect;     // width 0: the whole picture
    const char* expected;
};

void PrintTo(Golden const& g, std::ostream* os)
{
    *os << g.name;
}

class DeltaRLEGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(DeltaRLEGolden, CodesTheKnownBytesAndDecodesBack)
{
    Golden const& g = GetParam();
    Picture current = pictureOf(g.current);
    Picture previous = g.previous.empty() ? Picture() : pictureOf(g.previous);
    DirtyRectUtil::PixelRect r = g.rect.width == 0 ? DirtyRectUtil::PixelRect{0, 0, current.width, current.height}
                                                   : g.rect;
    const unsigned mask = 0x00FFFFFF;
    auto coded = code32(g.previous.empty() ? nullptr : &previous, current, r, mask);
    EXPECT_EQ(bytesOf(g.expected, names()), coded);

    // Decoded onto the previous picture, the rectangle shows the current one.
    Picture picture = g.previous.empty() ? Picture(current.width, current.height, 0x55555555) : previous;
    ASSERT_EQ(long(coded.size()), DeltaRLE::decompress32(picture.bytes.data(), coded.data(), coded.size(),
                                                          picture.width, picture.height, r.x, r.y, r.width,
                                                          r.height, mask));
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            const uint32_t want = inside ? current.get(x, y) : (g.previous.empty() ? 0x55555555u : previous.get(x, y));
            EXPECT_EQ(want & mask, picture.get(x, y) & mask) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DeltaRLEGolden,
    ::testing::Values(
        Golden{"UnchangedRectangle", {"PPPPPP", "PPPPPP"}, {"PPPPPP", "PPPPPP"}, {}, "0 1"},
        Golden{"KeyRunLiteralRun", {}, {"AAABCDEE"}, {}, "3 A 0 3 B C D 2 E 0 1"},
        Golden{"KeyTwentyDifferent", {}, {"abcdefghijklmnopqrst"}, {}, "0 17 a b c d e f g h i j k l m n o p q 0 3 r s t 0 1"},
        Golden{"KeyTwoDifferentAreTwoRunsOfOne", {}, {"AB"}, {}, "1 A 1 B 0 1"},
        Golden{"KeyThreeDifferentAreOneLiteral", {}, {"ABC"}, {}, "0 3 A B C 0 1"},
        Golden{"KeyRowsEndWithEndOfRow", {}, {"AB", "CD"}, {}, "1 A 1 B 0 0 1 C 1 D 0 1"},
        Golden{"DeltaOneSkipCrossesARow",
               {"PPPPPPPPPP", "PPPPPPPPPP", "PPPPPPPPPP", "PPPPPPPPPP"},
               {"PPPPPPPPPP", "PPPXPPPPPP", "PPPPPPPPPP", "PPPPPPPXPP"},
               {2, 1, 6, 3},
               "1 P 1 X 0 2 3 2 1 X 0 1"},
        Golden{"DeltaGapOfThreeStaysInTheSpan", {"PPPPPPPPPPPP"}, {"PPXPPPXPPPPP"}, {}, "2 P 0 3 X P P 1 P 1 X 0 1"},
        Golden{"DeltaGapOfFourStartsANewSpan", {"PPPPPPPPPPPP"}, {"PPXPPPPXPPPP"}, {}, "2 P 1 X 0 2 4 0 1 X 0 1"},
        Golden{"DeltaLonePixelIsASkipAndARunOfOne", {"PPPPPPPPP"}, {"PPPPXPPPP"}, {}, "0 2 4 0 1 X 0 1"},
        Golden{"DeltaShortSegmentIsCodedUnchanged", {"PPP"}, {"PPP"}, {}, "3 P 0 1"},
        Golden{"DeltaEndOfRowBackToTheLeftColumn", {"PPPPPPPP", "PPPPPPPP"}, {"XPPPPPPP", "XPPPPPPP"}, {},
               "1 X 0 0 1 X 0 1"}),
    [](const ::testing::TestParamInfo<Golden>& info) { return info.param.name; });

TEST(DeltaRLELayouts, TheMaskChoosesTheStoredBytes)
{
    Picture key = pictureOf({"AB"});
    const uint32_t a = names().at("A"), b = names().at("B");
    auto byteOf = [](uint32_t v, int i) { return static_cast<unsigned char>(v >> (8 * i)); };
    // 32 (A R G B in memory): memory bytes 1 to 3.
    EXPECT_EQ((std::vector<unsigned char>{1, byteOf(a, 1), byteOf(a, 2), byteOf(a, 3), 1, byteOf(b, 1), byteOf(b, 2),
                                          byteOf(b, 3), 0, 1}),
              code32(nullptr, key, {0, 0, 2, 1}, 0xFFFFFF00));
    // All four bytes.
    std::vector<unsigned char> whole(32);
    whole.resize(DeltaRLE::compress32to32(nullptr, key.bytes.data(), 2, 1, 0, 0, 2, 1, whole.data()));
    EXPECT_EQ((std::vector<unsigned char>{1, byteOf(a, 0), byteOf(a, 1), byteOf(a, 2), byteOf(a, 3), 1, byteOf(b, 0),
                                          byteOf(b, 1), byteOf(b, 2), byteOf(b, 3), 0, 1}),
              whole);

    // Decoding sets the bits outside the mask: the alpha becomes 0xFF.
    for (unsigned mask : {0xFFFFFF00u, 0x00FFFFFFu}) {
        auto coded = code32(nullptr, key, {0, 0, 2, 1}, mask);
        Picture out(2, 1, 0);
        ASSERT_GT(DeltaRLE::decompress32(out.bytes.data(), coded.data(), coded.size(), 2, 1, 0, 0, 2, 1, mask), 0);
        EXPECT_EQ(a | ~mask, out.get(0, 0));
        EXPECT_EQ(b | ~mask, out.get(1, 0));
    }
    // Alpha alone does not count as a change.
    Picture previous = pictureOf({"PPPPPP"});
    Picture alphaOnly = previous;
    alphaOnly.set(2, 0, previous.get(2, 0) ^ 0xFF000000u);
    EXPECT_EQ(bytesOf("0 1", names()), code32(&previous, alphaOnly, {0, 0, 6, 1}, 0x00FFFFFF));
}

// The counts the grammar can carry: runs and skips split at 255, literals at 252.
TEST(DeltaRLELimits, LongRunsLiteralsAndSkipsSplit)
{
    const uint32_t P = names().at("P"), X = names().at("X");
    struct Case {
        const char* what;
        std::vector<unsigned char> expected;
        std::vector<unsigned char> coded;
    };
    std::vector<Case> cases;

    Picture equal(600, 1, P);
    cases.push_back({"600 equal pixels", bytesOf("255 P 255 P 90 P 0 1", names()),
                     code32(nullptr, equal, {0, 0, 600, 1}, 0x00FFFFFF)});

    Picture distinct(300, 1);
    for (int x = 0; x < 300; ++x)
        distinct.set(x, 0, pixel(static_cast<unsigned char>(x), static_cast<unsigned char>(x >> 8), 7, 0));
    std::vector<unsigned char> literals;
    for (int length : {252, 45, 3}) {
        literals.push_back(0);
        literals.push_back(static_cast<unsigned char>(length));
        const int from = length == 252 ? 0 : length == 45 ? 252 : 297;
        for (int x = from; x < from + length; ++x)
            for (int i = 0; i < 3; ++i)
                literals.push_back(distinct.at(x, 0)[i]);
    }
    literals.push_back(0);
    literals.push_back(1);
    cases.push_back({"300 different pixels", literals, code32(nullptr, distinct, {0, 0, 300, 1}, 0x00FFFFFF)});

    Picture wideBefore(600, 1, P);
    Picture wide = wideBefore;
    wide.set(0, 0, X);
    wide.set(599, 0, X);
    cases.push_back({"a skip of 598 pixels", bytesOf("1 X 0 2 255 0 0 2 255 0 0 2 88 0 1 X 0 1", names()),
                     code32(&wideBefore, wide, {0, 0, 600, 1}, 0x00FFFFFF)});

    Picture tallBefore(8, 600, P);
    Picture tall = tallBefore;
    tall.set(0, 0, X);
    tall.set(0, 599, X);
    cases.push_back({"a skip of 598 rows", bytesOf("1 X 0 0 0 2 0 255 0 2 0 255 0 2 0 88 1 X 0 1", names()),
                     code32(&tallBefore, tall, {0, 0, 8, 600}, 0x00FFFFFF)});

    for (Case const& c : cases)
        EXPECT_EQ(c.expected, c.coded) << c.what;
}

TEST(DeltaRLEEightBit, ThresholdDecidesWhatChangedAndTheCodeIsExact)
{
    const unsigned char previous[12] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
    const unsigned char current[12] = {52, 48, 50, 50, 50, 50, 90, 50, 50, 50, 50, 50};
    unsigned char out[64];
    // Within 2 of the previous value counts as unchanged: only the 90 is coded.
    size_t n = DeltaRLE::compress8(previous, current, 12, 1, 0, 0, 12, 1, 2, out);
    EXPECT_EQ((std::vector<unsigned char>{0, 2, 6, 0, 1, 90, 0, 1}), std::vector<unsigned char>(out, out + n));
    // Exact: the first two pixels form a span of their own, coded exactly.
    n = DeltaRLE::compress8(previous, current, 12, 1, 0, 0, 12, 1, 0, out);
    EXPECT_EQ((std::vector<unsigned char>{1, 52, 1, 48, 0, 2, 4, 0, 1, 90, 0, 1}),
              std::vector<unsigned char>(out, out + n));
    unsigned char picture[12];
    std::copy(previous, previous + 12, picture);
    ASSERT_EQ(long(n), DeltaRLE::decompress8(picture, out, n, 12, 1, 0, 0, 12, 1));
    EXPECT_EQ(std::vector<unsigned char>(current, current + 12), std::vector<unsigned char>(picture, picture + 12));
}

TEST(DeltaRLEFragments, SixteenAndEightBitFragmentsRoundTrip)
{
    const unsigned char pixels16[] = {1, 2, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
    unsigned char out[64];
    int read = 0, written = 0;
    DeltaRLE::encodeFragment16(pixels16, 7, out, &read, &written);
    EXPECT_EQ(14, read);
    EXPECT_EQ((std::vector<unsigned char>{3, 1, 2, 0, 3, 3, 4, 5, 6, 7, 8, 1, 9, 9}),
              std::vector<unsigned char>(out, out + written));
    unsigned char back[14] = {};
    EXPECT_EQ(written, DeltaRLE::decodeFragment16(out, written, back, 7));
    EXPECT_EQ(std::vector<unsigned char>(pixels16, pixels16 + 14), std::vector<unsigned char>(back, back + 14));
    EXPECT_EQ(DeltaRLE::kCorruptStream, DeltaRLE::decodeFragment16(out, written, back, 6)) << "overflows the output";
    EXPECT_EQ(DeltaRLE::kCorruptStream, DeltaRLE::decodeFragment16(out, written - 1, back, 7)) << "cut short";

    const unsigned char pixels8[] = {4, 4, 4, 4, 5};
    DeltaRLE::encodeFragment8(pixels8, 5, out, &read, &written);
    EXPECT_EQ((std::vector<unsigned char>{4, 4, 1, 5}), std::vector<unsigned char>(out, out + written));
    unsigned char back8[5] = {};
    EXPECT_EQ(written, DeltaRLE::decodeFragment8(out, written, back8, 5));
    EXPECT_EQ(std::vector<unsigned char>(pixels8, pixels8 + 5), std::vector<unsigned char>(back8, back8 + 5));
    const unsigned char control[] = {0, 1};
    EXPECT_EQ(DeltaRLE::kCorruptStream, DeltaRLE::decodeFragment8(control, 2, back8, 5));

    const unsigned char run[] = {3, 9, 8, 7, 6};
    unsigned char four[12] = {};
    EXPECT_EQ(four + 12, DeltaRLE::decodeFragment32to32(run, four));
    EXPECT_EQ(6, four[11]);

    const unsigned char same32[] = {1, 2, 3, 4, 1, 2, 3, 9, 1, 2, 3, 4};
    EXPECT_EQ(3, DeltaRLE::getRunLength32(same32, 3, 0x00FFFFFF)) << "alpha outside the mask";
    EXPECT_EQ(1, DeltaRLE::getRunLength32(same32, 3, 0xFFFFFFFF));
    EXPECT_EQ(2, DeltaRLE::getRunLength8(pixels8 + 2, 3));
}

// Round trip over random sizes, rectangles, change densities, palettes and
// masks: the decoder puts back exactly the changed pixels of the rectangle,
// and the stream never exceeds the size bound.
TEST(DeltaRLERoundTrip, RandomFramesDecodeToTheCurrentPicture)
{
    std::mt19937 rng(20240519);
    const unsigned masks[] = {0xFFFFFF00u, 0x00FFFFFFu, 0xFFFFFFFFu};
    const double densities[] = {0.0, 0.01, 0.1, 0.5, 1.0};
    const int palettes[] = {0, 1, 2, 3};
    for (int iteration = 0; iteration < 1500; ++iteration) {
        std::uniform_int_distribution<int> sizeDist(1, iteration % 10 == 0 ? 700 : 48);
        const int width = sizeDist(rng);
        const int height = std::uniform_int_distribution<int>(1, iteration % 10 == 0 ? 4 : 40)(rng);
        const unsigned mask = masks[iteration % 3];
        const double density = densities[(iteration / 3) % 5];
        const int palette = palettes[(iteration / 15) % 4];
        const bool key = iteration % 7 == 0;

        Picture previous(width, height);
        fillRandom(previous, rng, palette);
        Picture current = previous;
        Picture fresh(width, height);
        fillRandom(fresh, rng, palette == 0 ? 0 : palette + 1);
        std::bernoulli_distribution change(density);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (change(rng))
                    current.set(x, y, fresh.get(x, y));

        const int x = std::uniform_int_distribution<int>(0, width - 1)(rng);
        const int y = std::uniform_int_distribution<int>(0, height - 1)(rng);
        const int w = std::uniform_int_distribution<int>(1, width - x)(rng);
        const int h = std::uniform_int_distribution<int>(1, height - y)(rng);
        SCOPED_TRACE(::testing::Message() << "iteration " << iteration << ": " << width << "x" << height << " rect "
                                          << x << "," << y << " " << w << "x" << h << " mask " << std::hex << mask);

        const size_t bound = DeltaRLE::maxCompressedSize(w, h, DeltaRLE::storedBytes32(mask));
        std::vector<unsigned char> out(bound + 16, 0xA5);
        const size_t n = DeltaRLE::compress32(key ? nullptr : previous.bytes.data(), current.bytes.data(), width,
                                              height, x, y, w, h, out.data(), mask);
        ASSERT_LE(n, bound);
        ASSERT_TRUE(std::all_of(out.begin() + long(bound), out.end(), [](unsigned char b) { return b == 0xA5; }));

        Picture picture = previous;
        ASSERT_EQ(long(n), DeltaRLE::decompress32(picture.bytes.data(), out.data(), n, width, height, x, y, w, h,
                                                   mask));
        int wrong = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const bool inside = column >= x && column < x + w && row >= y && row < y + h;
                const bool changed = ((current.get(column, row) ^ previous.get(column, row)) & mask) != 0;
                uint32_t want = previous.get(column, row);
                if (inside && (key || changed))
                    want = decoded(current.get(column, row), mask);
                // An unchanged pixel may be coded inside a span: then it comes back as the decoder gives it.
                const uint32_t got = picture.get(column, row);
                if (got != want && !(inside && !changed && got == decoded(current.get(column, row), mask)))
                    ++wrong;
            }
        ASSERT_EQ(0, wrong);
    }
}

// The worst streams of the grammar stay within maxCompressedSize; they are
// longer than the image's own bytes for narrow areas and for literal rows of
// 4-byte pixels, where a buffer the size of the image overflowed.
TEST(DeltaRLESizeBound, NarrowAreasAndFourBytePixelsFitTheBound)
{
    for (int w = 1; w <= 6; ++w) {
        const int h = 50;
        Picture previous(w, h, 0x01010101);
        Picture current(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                current.set(x, y, pixel(static_cast<unsigned char>(x * 40 + y), 2, 3, 4));
        // Changed pixels only at the left column: an end of row and a run of 1 per row.
        Picture leftOnly = previous;
        for (int y = 0; y < h; ++y)
            leftOnly.set(0, y, current.get(0, y));
        for (const Picture* frame : {&current, &leftOnly}) {
            const size_t bound = DeltaRLE::maxCompressedSize(w, h, 3);
            std::vector<unsigned char> out(bound);
            const size_t n = DeltaRLE::compress32(previous.bytes.data(), frame->bytes.data(), w, h, 0, 0, w, h,
                                                  out.data(), 0x00FFFFFF);
            EXPECT_LE(n, bound) << "width " << w;
            if (w == 1) {
                EXPECT_GT(n, size_t(w * h * 4)) << "one pixel a row takes more than its 4 bytes";
            }
        }
    }
    Picture distinct(252, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 252; ++x)
            distinct.set(x, y, pixel(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 9, 9));
    const size_t bound = DeltaRLE::maxCompressedSize(252, 3, 4);
    std::vector<unsigned char> out(bound);
    const size_t n =
        DeltaRLE::compress32to32(nullptr, distinct.bytes.data(), 252, 3, 0, 0, 252, 3, out.data());
    EXPECT_LE(n, bound);
    EXPECT_GT(n, size_t(252 * 3 * 4)) << "literal rows of 4-byte pixels outgrow the image";
}

// Key coding codes the rectangle's own width from its column (a rectangle
// right of column 0 leaves the rest of the row alone), and codes whole rows
// exactly as before for x = 0, w = width.
TEST(DeltaRLEKeyCoding, CodesTheRectangleWidthOnly)
{
    Picture image = pictureOf({"ABCDEAB", "BCDEABC", "CDEABCD"});
    auto inner = code32(nullptr, image, {2, 1, 3, 2}, 0x00FFFFFF);
    EXPECT_EQ(bytesOf("0 3 D E A 0 0 0 3 E A B 0 1", names()), inner);
    Picture out(7, 3, 0);
    ASSERT_EQ(long(inner.size()),
              DeltaRLE::decompress32(out.bytes.data(), inner.data(), inner.size(), 7, 3, 2, 1, 3, 2, 0x00FFFFFF));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(inside ? (image.get(x, y) | 0xFF000000u) : 0u, out.get(x, y)) << x << "," << y;
        }
    // The right edge: a rectangle ending at the image's last column reads nothing past it.
    auto edge = code32(nullptr, image, {5, 2, 2, 1}, 0x00FFFFFF);
    EXPECT_EQ(bytesOf("1 C 1 D 0 1", names()), edge);
}

// The decoder bounds every read by the stream and every write by the image.
TEST(DeltaRLEDecoder, RejectsCorruptStreams)
{
    const std::map<std::string, uint32_t>& n = names();
    struct Case {
        const char* what;
        std::string stream;
        int x, y;
    };
    const Case cases[] = {
        {"empty stream", "", 0, 0},
        {"no end code", "1 P", 0, 0},
        {"zero at the very end", "1 P 0", 0, 0},
        {"pixel cut short", "1 16 32", 0, 0},
        {"skip cut short", "0 2 1", 0, 0},
        {"literal cut short", "0 3 P P", 0, 0},
        {"run past the row's end", "5 P 0 1", 0, 0},
        {"run past the row's end from the start column", "2 P 0 1", 3, 0},
        {"literal past the row's end", "0 3 P P P 0 3 P P P 0 1", 0, 0},
        {"skip past the last row, then a pixel", "0 2 0 4 1 P 0 1", 0, 0},
        {"ends of row past the last row, then a pixel", "0 0 0 0 0 0 0 0 1 P 0 1", 0, 0},
        {"start outside the image", "1 P 0 1", 0, 4},
        {"start left of the image", "1 P 0 1", -1, 0},
    };
    for (Case const& c : cases) {
        auto bytes = bytesOf(c.stream, n);
        Picture picture(4, 4, 0x12345678);
        const Picture before = picture;
        const long result = DeltaRLE::decompress32(picture.bytes.data(), bytes.data(), bytes.size(), 4, 4, c.x, c.y,
                                                   4, 4, 0x00FFFFFF);
        EXPECT_EQ(DeltaRLE::kCorruptStream, result) << c.what;
    }
    // Every prefix of a good stream is cut short; the whole stream decodes.
    auto good = bytesOf("0 2 1 1 2 P 0 0 0 3 P X P 0 1", n);
    for (size_t length = 0; length < good.size(); ++length) {
        Picture picture(4, 4, 0);
        EXPECT_EQ(DeltaRLE::kCorruptStream, DeltaRLE::decompress32(picture.bytes.data(), good.data(), length, 4, 4,
                                                                    0, 0, 4, 4, 0x00FFFFFF))
            << length;
    }
    Picture picture(4, 4, 0);
    EXPECT_EQ(long(good.size()),
              DeltaRLE::decompress32(picture.bytes.data(), good.data(), good.size(), 4, 4, 0, 0, 4, 4, 0x00FFFFFF));
    // Random bytes never write outside the image (the image sits between guards).
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::vector<unsigned char> noise(size_t(std::uniform_int_distribution<int>(0, 64)(rng)));
        for (auto& b : noise)
            b = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, i % 2 ? 6 : 255)(rng));
        std::vector<unsigned char> guarded(16 + 5 * 3 * 4 + 16, 0xEE);
        DeltaRLE::decompress32(guarded.data() + 16, noise.data(), noise.size(), 5, 3, 1, 1, 3, 2, 0x00FFFFFF);
        ASSERT_TRUE(std::all_of(guarded.begin(), guarded.begin() + 16, [](unsigned char b) { return b == 0xEE; }));
        ASSERT_TRUE(std::all_of(guarded.end() - 16, guarded.end(), [](unsigned char b) { return b == 0xEE; }));
    }
}

} // namespace
