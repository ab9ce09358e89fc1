#include "codec/Transform4x4.h"

#include "CodecLowTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace ZELCapture::codec;
using codectest::Plane;

namespace {

struct alignas(16) Strip {
    unsigned char s[64]; // 4 rows of 16
};

std::array<int, 16> plainForward(const unsigned char* topLeft, ZelDCT4x4Settings* settings)
{
    int levels[4][4];
    dct_8s_32s_C(reinterpret_cast<unsigned char(*)[16]>(const_cast<unsigned char*>(topLeft)), levels, settings);
    std::array<int, 16> out;
    std::copy(&levels[0][0], &levels[0][0] + 16, out.begin());
    return out;
}

// The four sub-blocks of a strip through a SIMD forward transform, back in natural order.
std::array<std::array<int, 16>, 4> vectorForward(Strip const& strip, ZelDCT4x4Settings* settings, bool ssse3)
{
    V16 samples[8];
    alignas(16) short lanes[64];
    widenStrip(reinterpret_cast<const __m128i*>(strip.s), samples);
    if (ssse3)
        dct_4x_16s_16s_SSSE3(samples, reinterpret_cast<__m128i*>(lanes), settings);
    else
        dct_4x_16s_16s_SSE2(samples, reinterpret_cast<__m128i*>(lanes), settings);
    StripLaneTable const& table = ssse3 ? kVerticalMajorLanes : kHorizontalMajorLanes;
    std::array<std::array<int, 16>, 4> out;
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 16; ++k)
            out[b][kScanToNatural[k]] = lanes[table.lane[b][k]];
    return out;
}

// Zig-zag bytes of a strip from natural-order levels.
void toZig(std::array<std::array<int, 16>, 4> const& levels, signed char* zig)
{
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 16; ++k)
            zig[16 * b + k] = static_cast<signed char>(levels[b][kScanToNatural[k]] - (k == 0 ? 128 : 0));
}

std::vector<Strip> testStrips()
{
    std::mt19937 rng(11);
    std::vector<Strip> strips;
    std::uniform_int_distribution<int> any(0, 255);
    for (int i = 0; i < 400; ++i) {
        Strip s;
        for (auto& v : s.s)
            v = static_cast<unsigned char>(i < 200 ? any(rng) : 16 + any(rng) % 225);
        strips.push_back(s);
    }
    // Basis patterns of alternating 0 and 255: the largest |T|.
    const int F[4][4] = {{1, 1, 1, 1}, {5, 2, -2, -5}, {1, -1, -1, 1}, {2, -5, 5, -2}};
    for (int h = 0; h < 4; ++h)
        for (int v = 0; v < 4; ++v)
            for (int sign : {1, -1}) {
                Strip s;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 16; ++x)
                        s.s[y * 16 + x] = (F[v][y] * F[h][x % 4] * sign) > 0 ? 255 : 0;
                strips.push_back(s);
            }
    return strips;
}

} // namespace

TEST(Transform, ForwardWorkedExamples)
{
    auto q2 = codectest::settingsFor(2), q8 = codectest::settingsFor(8);
    alignas(16) unsigned char flat[64];
    std::fill(std::begin(flat), std::end(flat), 100);
    auto l2 = plainForward(flat, q2.get()), l8 = plainForward(flat, q8.get());
    EXPECT_EQ(l2[0], 100);
    EXPECT_EQ(l8[0], 25);
    for (int n = 1; n < 16; ++n) {
        EXPECT_EQ(l2[n], 0);
        EXPECT_EQ(l8[n], 0);
    }
    alignas(16) unsigned char ramp[64];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            ramp[y * 16 + x] = static_cast<unsigned char>(10 * y + x);
    std::array<int, 16> expected{17, -11, 0, -1, -1};
    EXPECT_EQ(plainForward(ramp, q2.get()), expected);
}

TEST(Transform, RoundingOfTheQuantiserShift)
{
    // (T q + 65536) >> 17 rounds halves up: T q = -65536 gives 0, 65536 gives 1.
    auto s = codectest::settingsFor(2); // q0 = 8192: T = 8 gives 65536
    alignas(16) unsigned char block[64] = {};
    block[0] = 8; // T(0, 0) = 8
    EXPECT_EQ(plainForward(block, s.get())[0], 1);
    block[0] = 7;
    EXPECT_EQ(plainForward(block, s.get())[0], 0);
}

TEST(Transform, InverseWorkedExamples)
{
    auto q2 = codectest::settingsFor(2);
    struct Case {
        const char* name;
        int dc;
        int acScan1;
        std::array<int, 4> row; // expected samples of every row
    } cases[] = {{"DC 100", 100, 0, {100, 100, 100, 100}},
                 {"DC 128", 128, 0, {128, 128, 128, 128}},
                 {"AC 10 at scan 1", 128, 10, {141, 133, 123, 115}}};
    struct Inverse {
        std::string name;
        void (*inverse)(__m128i*, __m128i*, ZelDCT4x4Settings*);
    };
    std::vector<Inverse> inverses = {{"C", idct_4x_16s_8s_zig_C}, {"SSE2", idct_4x_16s_8s_zig_SSE2}};
    if (has_ssse3())
        inverses.push_back({"SSSE3", idct_4x_16s_8s_zig_SSSE3});
    for (auto const& c : cases)
        for (auto const& [name, inverse] : inverses) {
            alignas(16) signed char zig[64] = {};
            for (int b = 0; b < 4; ++b) {
                zig[16 * b] = static_cast<signed char>(c.dc - 128);
                zig[16 * b + 1] = static_cast<signed char>(c.acScan1);
            }
            alignas(16) unsigned char out[64];
            inverse(reinterpret_cast<__m128i*>(out), reinterpret_cast<__m128i*>(zig), q2.get());
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 16; ++x)
                    EXPECT_EQ(out[y * 16 + x], c.row[x % 4]) << c.name << " " << name << " y " << y << " x " << x;
        }
}

TEST(Transform, InverseClampsTo16Through239)
{
    auto q2 = codectest::settingsFor(2);
    alignas(16) signed char zig[64] = {};
    zig[0] = -128;       // DC 0: every sample below 16
    zig[16] = 127;       // DC 255: above 239
    zig[32] = 0;         // DC 128 with a large AC level: values below 0 and above 255
    zig[33] = -128;
    alignas(16) unsigned char c[64], sse2[64];
    idct_4x_16s_8s_zig_C(reinterpret_cast<__m128i*>(c), reinterpret_cast<__m128i*>(zig), q2.get());
    idct_4x_16s_8s_zig_SSE2(reinterpret_cast<__m128i*>(sse2), reinterpret_cast<__m128i*>(zig), q2.get());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(c[y * 16 + x], 16);
            EXPECT_EQ(c[y * 16 + 4 + x], 239);
        }
        EXPECT_EQ(c[y * 16 + 8], 16);   // (S + 32) >> 6 is -40
        EXPECT_EQ(c[y * 16 + 11], 239); // 296: 239, not its low bits
    }
    EXPECT_TRUE(std::equal(c, c + 64, sse2));
}

TEST(Transform, PlainInverseOfNaturalLevelsWritesUnclampedLowBits)
{
    auto q2 = codectest::settingsFor(2);
    int levels[4][4] = {{100}};
    alignas(16) unsigned char out[4][16] = {};
    idct_4x_16s_16s_C(out, levels, q2.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out[y][x], 100);
    levels[0][0] = 0;
    idct_4x_16s_16s_C(out, levels, q2.get());
    EXPECT_EQ(out[0][0], 0); // no clamp to 16
}

TEST(Transform, VectorForwardTransformsEqualThePlainOneAtEveryQ)
{
    auto strips = testStrips();
    for (int Q = 2; Q <= 14; ++Q) {
        auto s = codectest::settingsFor(Q);
        for (size_t i = 0; i < strips.size(); ++i) {
            std::array<std::array<int, 16>, 4> plain;
            for (int b = 0; b < 4; ++b)
                plain[b] = plainForward(strips[i].s + 4 * b, s.get());
            ASSERT_EQ(vectorForward(strips[i], s.get(), false), plain) << "SSE2 Q " << Q << " strip " << i;
            if (has_ssse3()) {
                ASSERT_EQ(vectorForward(strips[i], s.get(), true), plain) << "SSSE3 Q " << Q << " strip " << i;
            }
        }
    }
}

TEST(Transform, SSSE3OutputIsTheTransposeOfSSE2Output)
{
    if (!has_ssse3())
        GTEST_SKIP() << "no SSSE3";
    auto s = codectest::settingsFor(3);
    for (auto const& strip : testStrips()) {
        V16 samples[8];
        alignas(16) short h[64], v[64];
        widenStrip(reinterpret_cast<const __m128i*>(strip.s), samples);
        dct_4x_16s_16s_SSE2(samples, reinterpret_cast<__m128i*>(h), s.get());
        dct_4x_16s_16s_SSSE3(samples, reinterpret_cast<__m128i*>(v), s.get());
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    ASSERT_EQ(h[(4 * (b >> 1) + i) * 8 + 4 * (b & 1) + j], v[(4 * (b >> 1) + j) * 8 + 4 * (b & 1) + i]);
    }
}

TEST(Transform, InverseVariantsAgreeOnEncoderLevels)
{
    auto strips = testStrips();
    for (int Q = 2; Q <= 14; ++Q) {
        auto s = codectest::settingsFor(Q);
        for (auto const& strip : strips) {
            std::array<std::array<int, 16>, 4> levels;
            for (int b = 0; b < 4; ++b)
                levels[b] = plainForward(strip.s + 4 * b, s.get());
            alignas(16) signed char zig[64];
            toZig(levels, zig);
            alignas(16) unsigned char c[64], sse2[64], ssse3[64];
            idct_4x_16s_8s_zig_C(reinterpret_cast<__m128i*>(c), reinterpret_cast<__m128i*>(zig), s.get());
            idct_4x_16s_8s_zig_SSE2(reinterpret_cast<__m128i*>(sse2), reinterpret_cast<__m128i*>(zig), s.get());
            ASSERT_TRUE(std::equal(c, c + 64, sse2)) << "Q " << Q;
            if (has_ssse3()) {
                idct_4x_16s_8s_zig_SSSE3(reinterpret_cast<__m128i*>(ssse3), reinterpret_cast<__m128i*>(zig), s.get());
                ASSERT_TRUE(std::equal(c, c + 64, ssse3)) << "Q " << Q;
                V16 a[8], b[8];
                idct_4x_16s_16s_zig_SSE2(a, reinterpret_cast<__m128i*>(zig), s.get());
                idct_4x_16s_16s_zig_SSSE3(b, reinterpret_cast<__m128i*>(zig), s.get());
                ASSERT_EQ(std::memcmp(a, b, sizeof a), 0);
            }
            // The reconstruction stays near the input at a fine quantiser.
            bool inRange = std::all_of(strip.s, strip.s + 64, [](int v) { return v >= 16 && v <= 240; });
            if (Q == 2 && inRange) {
                for (int i = 0; i < 64; ++i)
                    ASSERT_NEAR(c[i], std::clamp<int>(strip.s[i], 16, 239), 12);
            }
        }
    }
}

TEST(Transform, SpotLevelVariantsGiveTheSameLists)
{
    using Spot = void (*)(__m128i*, int*, signed char**, unsigned char**, signed char*, ZelDCT4x4Settings*);
    struct Named {
        std::string name;
        Spot f;
    };
    std::vector<Named> variants = {{"SSE2", dct_4x_8s_16s_spotlevel_SSE2}};
    if (has_ssse3())
        variants.push_back({"SSSE3", dct_4x_8s_16s_spotlevel_SSSE3});
    struct Lists {
        int counts[4];
        signed char positions[4][17];
        unsigned char levels[4][16];
        signed char dcs[4];
        void call(Spot f, Strip& strip, ZelDCT4x4Settings* s)
        {
            std::memset(this, 0x55, sizeof *this);
            signed char* p[4] = {positions[0] + 1, positions[1] + 1, positions[2] + 1, positions[3] + 1};
            unsigned char* l[4] = {levels[0], levels[1], levels[2], levels[3]};
            f(reinterpret_cast<__m128i*>(strip.s), counts, p, l, dcs, s);
        }
        bool sameAs(Lists const& o) const
        {
            for (int b = 0; b < 4; ++b) {
                if (counts[b] != o.counts[b] || dcs[b] != o.dcs[b] || positions[b][0] != -1)
                    return false;
                if (!std::equal(positions[b], positions[b] + 1 + counts[b], o.positions[b])
                    || !std::equal(levels[b], levels[b] + counts[b], o.levels[b]))
                    return false;
            }
            return true;
        }
    };
    auto s = codectest::settingsFor(5);
    for (auto strip : testStrips()) {
        Lists plain, other;
        plain.call(dct_4x_8s_16s_spotlevel_C, strip, s.get());
        // The lists restate the plain levels.
        for (int b = 0; b < 4; ++b) {
            auto levels = plainForward(strip.s + 4 * b, s.get());
            EXPECT_EQ(plain.dcs[b], static_cast<signed char>(levels[0] & 0xFF));
            for (int j = 0; j < plain.counts[b]; ++j)
                EXPECT_EQ(plain.levels[b][j], static_cast<unsigned char>(levels[kScanToNatural[plain.positions[b][j + 1] + 1]] & 0xFF));
        }
        for (auto const& [name, f] : variants) {
            other.call(f, strip, s.get());
            ASSERT_TRUE(other.sameAs(plain)) << name;
        }
    }
}

TEST(Transform, V16AdditionWrapsLaneByLane)
{
    V16 b{_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 32767)};
    V16 sum = _mm_setr_epi16(10, 20, 30, 40, 50, 60, 70, 1) + b;
    alignas(16) short lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum.v);
    const short expected[8] = {11, 22, 33, 44, 55, 66, 77, -32768};
    EXPECT_TRUE(std::equal(lanes, lanes + 8, expected));
}
