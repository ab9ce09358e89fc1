// Colour converters: worked examples, every input of every variant against the
// portable converter, the 16-pixel steps and the edge-block entries.
#include "ColourConverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace colourtest;

namespace {

struct RGB {
    int r, g, b;
};

struct YUV {
    int y, u, v;
};

// A 16 x 8 block of pixels with rows `stride` bytes apart.
struct PixelBlock {
    explicit PixelBlock(int bytesPerPixel, int extra = 0)
        : bpp(bytesPerPixel), stride(16 * bytesPerPixel + extra), bytes(std::size_t(stride) * 8, 0)
    {
    }
    unsigned char* pixel(int index) { return bytes.data() + (index / 16) * stride + (index % 16) * bpp; }
    void setRGB(int index, const ByteOrder& order, RGB c, unsigned char alpha = 0xA5)
    {
        unsigned char* p = pixel(index);
        if (bpp == 4)
            std::fill(p, p + 4, alpha);
        p[order.r] = static_cast<unsigned char>(c.r);
        p[order.g] = static_cast<unsigned char>(c.g);
        p[order.b] = static_cast<unsigned char>(c.b);
    }
    void setWord(int index, unsigned w)
    {
        pixel(index)[0] = static_cast<unsigned char>(w);
        pixel(index)[1] = static_cast<unsigned char>(w >> 8);
    }
    int bpp, stride;
    std::vector<unsigned char> bytes;
};

YUV sampleAt(const YUVBlock16x8& b, int i) { return {b.y[i], b.u[i], b.v[i]}; }

bool operator==(const YUV& a, const YUV& b) { return a.y == b.y && a.u == b.u && a.v == b.v; }

std::ostream& operator<<(std::ostream& os, const YUV& s) { return os << "(" << s.y << ", " << s.u << ", " << s.v << ")"; }

bool sameBlock(const YUVBlock16x8& a, const YUVBlock16x8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- encoders ----

TEST(ColourEncoders, WorkedExamplesInEveryVariant)
{
    struct Case {
        RGB in;
        YUV out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}}, {{128, 128, 128}, {126, 128, 128}},
        {{255, 0, 0}, {82, 90, 240}},    {{0, 255, 0}, {145, 54, 34}},       {{0, 0, 255}, {41, 240, 110}},
        {{200, 100, 50}, {123, 91, 175}},
    };
    for (const EncoderFormat& f : encoderFormats()) {
        if (f.bytesPerPixel == 2)
            continue;
        PixelBlock px(f.bytesPerPixel);
        for (int i = 0; i < 128; ++i)
            px.setRGB(i, f.order, cases[i % 7].in);
        for (const auto& variant : allVariants(f)) {
            YUVBlock16x8 block;
            variant.fn(px.bytes.data(), px.stride, block);
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(sampleAt(block, i), cases[i % 7].out) << variant.name << " pixel " << i;
        }
    }
}

TEST(ColourEncoders, SixteenBitWorkedExamples)
{
    struct Case {
        std::string format;
        unsigned word;
        YUV out;
    };
    const Case cases[] = {
        {"RGB565", 0x0000, {18, 129, 129}}, {"RGB565", 0xFFFF, {233, 127, 127}},
        {"BGR555", 0x0000, {19, 128, 128}}, {"BGR555", 0x7FFF, {232, 128, 128}}, {"BGR555", 0xFFFF, {232, 128, 128}},
        // Red lives in the low bits of RGB565 and in bits 10-14 of BGR555: the
        // widened reds (252, 2, 4) and (252, 4, 4) land near pure red (82, 90, 240).
        {"RGB565", 0x001F, {82, 92, 238}}, {"BGR555", 0x7C00, {83, 91, 237}},
    };
    for (const EncoderFormat& f : encoderFormats()) {
        for (const Case& c : cases) {
            if (c.format != f.name)
                continue;
            PixelBlock px(2);
            for (int i = 0; i < 128; ++i)
                px.setWord(i, c.word);
            for (const auto& variant : allVariants(f)) {
                YUVBlock16x8 block;
                variant.fn(px.bytes.data(), px.stride, block);
                EXPECT_EQ(sampleAt(block, 77), c.out) << variant.name << " word " << c.word;
            }
        }
    }
}

TEST(ColourEncoders, IgnoreAlphaAndBit15)
{
    for (const EncoderFormat& f : encoderFormats()) {
        if (f.bytesPerPixel == 3)
            continue;
        PixelBlock a(f.bytesPerPixel), b(f.bytesPerPixel);
        for (int i = 0; i < 128; ++i) {
            if (f.bytesPerPixel == 4) {
                a.setRGB(i, f.order, {i, 255 - i, 2 * i}, 0x00);
                b.setRGB(i, f.order, {i, 255 - i, 2 * i}, static_cast<unsigned char>(0xFF - i));
            } else {
                a.setWord(i, unsigned(i * 517) & 0x7FFF);
                b.setWord(i, (unsigned(i * 517) & 0x7FFF) | 0x8000);
            }
        }
        for (const auto& variant : allVariants(f)) {
            if (f.format == kPixelFormatRGB565)
                continue; // bit 15 is blue there
            YUVBlock16x8 ya, yb;
            variant.fn(a.bytes.data(), a.stride, ya);
            variant.fn(b.bytes.data(), b.stride, yb);
            EXPECT_TRUE(sameBlock(ya, yb)) << variant.name;
        }
    }
}

// Every 24-bit colour (every 16-bit word) through every vector encoder, 128
// colours per block, against the portable encoder.
TEST(ColourEncoders, EveryColourMatchesPortable)
{
    for (const EncoderFormat& f : encoderFormats()) {
        const auto variants = vectorVariants(f);
        const int blocks = f.bytesPerPixel == 2 ? 65536 / 128 : (1 << 24) / 128;
        PixelBlock px(f.bytesPerPixel, 7);
        YUVBlock16x8 expected, actual;
        for (int n = 0; n < blocks; ++n) {
            for (int i = 0; i < 128; ++i) {
                const unsigned c = unsigned(n) * 128 + unsigned(i);
                if (f.bytesPerPixel == 2)
                    px.setWord(i, c);
                else
                    px.setRGB(i, f.order, {int(c >> 16), int(c >> 8 & 255), int(c & 255)}, static_cast<unsigned char>(c * 37));
            }
            f.plain(px.bytes.data(), px.stride, expected);
            for (const auto& variant : variants) {
                variant.fn(px.bytes.data(), px.stride, actual);
                ASSERT_TRUE(sameBlock(expected, actual)) << variant.name << " block " << n;
            }
        }
    }
}

TEST(ColourEncoders, SixteenPixelStepsMatchPortableRow)
{
    std::array<unsigned char, 48> row;
    for (int i = 0; i < 48; ++i)
        row[i] = static_cast<unsigned char>(i * 53 + 7);
    struct Case {
        const char* name;
        void (*step)(const unsigned char*, __m128i&, __m128i&, __m128i&);
        YUVEncodeFunction plain;
    };
    const Case cases[] = {{"RGB", RGBtoYUV16Pixels_SSE2, RGBtoYUV16x8}, {"BGR", BGRtoYUV16Pixels_SSE2, BGRtoYUV16x8}};
    for (const Case& c : cases) {
        YUVBlock16x8 expected;
        c.plain(row.data(), 0, expected); // stride 0: eight copies of the row
        alignas(16) YUVBlock16x8 actual;
        __m128i y, u, v;
        c.step(row.data(), y, u, v);
        _mm_store_si128(reinterpret_cast<__m128i*>(actual.y), y);
        _mm_store_si128(reinterpret_cast<__m128i*>(actual.u), u);
        _mm_store_si128(reinterpret_cast<__m128i*>(actual.v), v);
        EXPECT_EQ(std::memcmp(expected.y, actual.y, 16), 0) << c.name;
        EXPECT_EQ(std::memcmp(expected.u, actual.u, 16), 0) << c.name;
        EXPECT_EQ(std::memcmp(expected.v, actual.v, 16), 0) << c.name;
    }

    // Widening and splitting put each pixel's bytes where the channel code expects them.
    __m128i wide[4];
    Memory_24_to_Register_32_SSE2(row.data(), wide);
    alignas(16) unsigned char lanes[64];
    for (int i = 0; i < 4; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 16 * i), wide[i]);
    for (int k = 0; k < 16; ++k)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(lanes[4 * k + b], row[3 * k + b]) << "pixel " << k << " byte " << b;

    if (haveSSSE3()) {
        __m128i split[6];
        const auto* parts = reinterpret_cast<const __m128i*>(row.data());
        SplitColors_24_SSSE3(_mm_loadu_si128(parts), _mm_loadu_si128(parts + 1), _mm_loadu_si128(parts + 2), split);
        int16_t channel[6][8];
        for (int i = 0; i < 6; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(channel[i]), split[i]);
        for (int group = 0; group < 3; ++group)
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(channel[2 * group + k / 8][k % 8], (row[3 * k + group] - 128) * 256) << group << " " << k;

        // And the lanes give the portable row through the shared step.
        alignas(16) unsigned char y[16], u[16], v[16];
        RR_GG_BB_to_Y_U_V_SSE2(split[0], split[1], split[2], split[3], split[4], split[5], y, u, v);
        YUVBlock16x8 expected;
        RGBtoYUV16x8(row.data(), 0, expected);
        EXPECT_EQ(std::memcmp(expected.y, y, 16), 0);
        EXPECT_EQ(std::memcmp(expected.u, u, 16), 0);
        EXPECT_EQ(std::memcmp(expected.v, v, 16), 0);
    }
}

// ---- decoders ----

void fillSamples(YUVBlock16x8& block, const YUV& s)
{
    std::memset(block.y, s.y, 128);
    std::memset(block.u, s.u, 128);
    std::memset(block.v, s.v, 128);
}

RGB rgbAt(const DecoderFormat& f, const unsigned char* p) { return {p[f.order.r], p[f.order.g], p[f.order.b]}; }

bool operator==(const RGB& a, const RGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::ostream& operator<<(std::ostream& os, const RGB& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

TEST(ColourDecoders, WorkedExamplesInEveryVariant)
{
    struct Case {
        YUV in;
        RGB plain;  // portable decoders
        RGB vector; // vector decoders (differ only for Y below 16)
    };
    const Case cases[] = {
        {{16, 128, 128}, {0, 0, 0}, {0, 0, 0}},
        {{235, 128, 128}, {255, 255, 255}, {255, 255, 255}},
        {{239, 128, 128}, {255, 255, 255}, {255, 255, 255}},
        {{255, 128, 128}, {255, 255, 255}, {255, 255, 255}},
        {{126, 128, 128}, {128, 128, 128}, {128, 128, 128}},
        {{82, 90, 240}, {255, 1, 0}, {255, 1, 0}},
        {{145, 54, 34}, {0, 255, 1}, {0, 255, 1}},
        {{41, 240, 110}, {0, 0, 255}, {0, 0, 255}},
        {{123, 91, 175}, {200, 101, 50}, {200, 101, 50}},
        // Floor shifts: rounding toward zero would give R 21, and G 178.
        {{35, 128, 127}, {20, 23, 22}, {20, 23, 22}},
        {{128, 240, 16}, {0, 177, 255}, {0, 177, 255}},
        // Y below 16: negative in the portable code, 16 in the vector code.
        {{0, 128, 255}, {184, 0, 0}, {203, 0, 0}},
        {{0, 128, 128}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const DecoderFormat& f : decoderFormats()) {
        for (const auto& variant : allVariants(f)) {
            const bool portable = variant.fn == f.plain;
            for (const Case& c : cases) {
                YUVBlock16x8 block;
                fillSamples(block, c.in);
                std::vector<unsigned char> out(16 * f.bytesPerPixel * 8, 0x5A);
                variant.fn(out.data(), 16 * f.bytesPerPixel, block);
                for (int i = 0; i < 128; ++i) {
                    const unsigned char* p = out.data() + i * f.bytesPerPixel;
                    ASSERT_EQ(rgbAt(f, p), portable ? c.plain : c.vector) << variant.name << " " << c.in << " pixel " << i;
                    if (f.alpha >= 0) {
                        ASSERT_EQ(p[f.alpha], 255) << variant.name;
                    }
                }
            }
        }
    }
}

// Every (Y, U, V) through every vector decoder: the portable decoder's bytes,
// with a Y below 16 counted as 16.
TEST(ColourDecoders, EverySampleTripleMatchesPortable)
{
    for (const DecoderFormat& f : decoderFormats()) {
        const auto variants = vectorVariants(f);
        const int stride = 16 * f.bytesPerPixel + 3;
        std::vector<unsigned char> expected(std::size_t(stride) * 8), actual(expected.size());
        YUVBlock16x8 raw, clamped;
        for (int n = 0; n < (1 << 24) / 128; ++n) {
            for (int i = 0; i < 128; ++i) {
                const unsigned t = unsigned(n) * 128 + unsigned(i);
                raw.y[i] = static_cast<unsigned char>(t >> 16);
                raw.u[i] = clamped.u[i] = static_cast<unsigned char>(t >> 8);
                raw.v[i] = clamped.v[i] = static_cast<unsigned char>(t);
                clamped.y[i] = std::max(raw.y[i], static_cast<unsigned char>(16));
            }
            f.plain(expected.data(), stride, clamped);
            for (const auto& variant : variants) {
                variant.fn(actual.data(), stride, raw);
                for (int row = 0; row < 8; ++row)
                    ASSERT_EQ(std::memcmp(expected.data() + row * stride, actual.data() + row * stride,
                                          std::size_t(16 * f.bytesPerPixel)), 0)
                        << variant.name << " block " << n << " row " << row;
            }
        }
    }
}

TEST(ColourDecoders, RowConvertersMatchBlockDecoders)
{
    using RowFn = void (*)(__m128i, __m128i, __m128i, unsigned char*);
    struct Case {
        const char* name;
        RowFn row;
        YUVDecodeFunction block;
        int bytesPerPixel;
    };
    const Case cases[] = {
        {"RGBA", YUVtoRGBA16Pixels, YUVtoRGBA16x8, 4},          {"ARGB", YUVtoARGB16Pixels, YUVtoARGB16x8, 4},
        {"BGRA", YUVtoBGRA16Pixels, YUVtoBGRA16x8, 4},          {"RGB", YUVtoRGB16Pixels, YUVtoRGB16x8, 3},
        {"BGR", YUVtoBGR16Pixels, YUVtoBGR16x8, 3},             {"RGBA_SSE2", YUVtoRGBA16Pixels_SSE2, YUVtoRGBA16x8_SSE2, 4},
        {"ARGB_SSE2", YUVtoARGB16Pixels_SSE2, YUVtoARGB16x8_SSE2, 4}, {"BGRA_SSE2", YUVtoBGRA16Pixels_SSE2, YUVtoBGRA16x8_SSE2, 4},
        {"RGB_SSE2", YUVtoRGB16Pixels_SSE2, YUVtoRGB16x8_SSE2, 3}, {"BGR_SSE2", YUVtoBGR16Pixels_SSE2, YUVtoBGR16x8_SSE2, 3},
    };
    YUVBlock16x8 block;
    for (int i = 0; i < 128; ++i) {
        block.y[i] = static_cast<unsigned char>(i * 2); // Y below 16 included
        block.u[i] = static_cast<unsigned char>(255 - i * 3);
        block.v[i] = static_cast<unsigned char>(i * 7 + 40);
    }
    for (const Case& c : cases) {
        std::vector<unsigned char> expected(std::size_t(64) * 8), actual(64 + 1, 0x33);
        c.block(expected.data(), 64, block);
        for (int row = 0; row < 8; ++row) {
            const auto* y = reinterpret_cast<const __m128i*>(block.y + 16 * row);
            const auto* u = reinterpret_cast<const __m128i*>(block.u + 16 * row);
            const auto* v = reinterpret_cast<const __m128i*>(block.v + 16 * row);
            c.row(_mm_load_si128(y), _mm_load_si128(u), _mm_load_si128(v), actual.data());
            EXPECT_EQ(std::memcmp(actual.data(), expected.data() + 64 * row, std::size_t(16 * c.bytesPerPixel)), 0)
                << c.name << " row " << row;
            EXPECT_EQ(actual[std::size_t(16 * c.bytesPerPixel)], 0x33) << c.name << " wrote past the row";
        }
    }
}

// ---- edge blocks ----

// Records what Partial_Encode_YUV hands to its converter.
struct EncodeCall {
    const unsigned char* pixels = nullptr;
    int rowBytes = 0;
    std::vector<unsigned char> scratch;
};
EncodeCall g_encodeCall;

template <int Bpp>
void recordingEncoder(const unsigned char* pixels, int rowBytes, YUVBlock16x8& block)
{
    g_encodeCall.pixels = pixels;
    g_encodeCall.rowBytes = rowBytes;
    g_encodeCall.scratch.assign(pixels, pixels + 16 * Bpp * 8);
    std::memset(&block, 0, sizeof block);
}

TEST(PartialEncode, FullBlockGoesStraightToTheConverter)
{
    std::vector<unsigned char> frame(4096);
    YUVBlock16x8 block;
    Partial_Encode_YUV(recordingEncoder<4>, frame.data() + 100, -200, block, 16, 8, 4);
    EXPECT_EQ(g_encodeCall.pixels, frame.data() + 100);
    EXPECT_EQ(g_encodeCall.rowBytes, -200);
}

// The scratch block holds the real pixels, their last column and row repeated
// up to a multiple of 4, and zero pixels everywhere else.
TEST(PartialEncode, EdgeBlockPaddingForEveryPixelSize)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{5, 3}, {16, 5}, {4, 4}, {12, 8}, {1, 1}, {15, 7}, {16, 1}, {2, 8}};
    using Fn = void (*)(const unsigned char*, int, YUVBlock16x8&);
    const std::pair<int, Fn> recorders[] = {{4, recordingEncoder<4>}, {3, recordingEncoder<3>}, {2, recordingEncoder<2>}};
    for (const auto& [bpp, recorder] : recorders) {
        const int frameStride = 16 * bpp + 11;
        std::vector<unsigned char> frame(std::size_t(frameStride) * 8);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<unsigned char>(i % 251 + 1); // never zero
        for (const Size& s : sizes) {
            YUVBlock16x8 block;
            Partial_Encode_YUV(recorder, frame.data(), frameStride, block, s.width, s.height, bpp);
            ASSERT_EQ(g_encodeCall.rowBytes, 16 * bpp);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(g_encodeCall.pixels) % 16, 0u);
            const int filledW = (s.width + 3) & ~3, filledH = (s.height + 3) & ~3;
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 16; ++c) {
                    const unsigned char* got = g_encodeCall.scratch.data() + r * 16 * bpp + c * bpp;
                    std::vector<unsigned char> want(std::size_t(bpp), 0);
                    if (r < filledH && c < filledW) {
                        const int sr = std::min(r, s.height - 1), sc = std::min(c, s.width - 1);
                        want.assign(frame.data() + sr * frameStride + sc * bpp, frame.data() + sr * frameStride + sc * bpp + bpp);
                    }
                    ASSERT_EQ(std::memcmp(got, want.data(), std::size_t(bpp)), 0)
                        << bpp << " bytes, " << s.width << "x" << s.height << " at row " << r << " column " << c;
                }
            }
        }
    }
}

TEST(PartialEncode, ZeroPixelsConvertLikeAnyOther)
{
    struct Case {
        YUVEncodeFunction fn;
        int bpp;
        YUV zero;
    };
    const Case cases[] = {{RGBAtoYUV16x8_SSE2, 4, {16, 128, 128}}, {RGBtoYUV16x8, 3, {16, 128, 128}},
                          {RGB565toYUV16x8_SSE2, 2, {18, 129, 129}}, {BGR555toYUV16x8, 2, {19, 128, 128}}};
    for (const Case& c : cases) {
        std::vector<unsigned char> frame(512, 0xFF);
        YUVBlock16x8 block;
        Partial_Encode_YUV(c.fn, frame.data(), 64, block, 5, 3, c.bpp);
        EXPECT_EQ(sampleAt(block, 8), c.zero);       // row 0, column 8
        EXPECT_EQ(sampleAt(block, 4 * 16), c.zero);  // row 4
        EXPECT_NE(sampleAt(block, 3 * 16 + 7), c.zero); // row 3, column 7 repeats a real pixel
    }
}

TEST(PartialDecode, WritesOnlyTheEdgeBlocksPixels)
{
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{16, 8}, {5, 3}, {16, 5}, {1, 1}, {4, 4}, {15, 8}};
    YUVBlock16x8 block;
    for (int i = 0; i < 128; ++i) {
        block.y[i] = static_cast<unsigned char>(16 + i);
        block.u[i] = static_cast<unsigned char>(40 + i);
        block.v[i] = static_cast<unsigned char>(200 - i);
    }
    for (const DecoderFormat& f : decoderFormats()) {
        const int bpp = f.bytesPerPixel;
        std::vector<unsigned char> full(std::size_t(16 * bpp) * 8);
        f.plain(full.data(), 16 * bpp, block);
        for (const auto& variant : allVariants(f)) {
            for (const Size& s : sizes) {
                for (int stride : {16 * bpp + 9, -(16 * bpp + 9)}) {
                    std::vector<unsigned char> frame(std::size_t(16 * bpp + 9) * 10, 0xC3);
                    unsigned char* origin = frame.data() + (16 * bpp + 9) * (stride > 0 ? 1 : 8) + 1;
                    Partial_Decode_YUV(variant.fn, origin, stride, block, s.width, s.height, bpp);
                    for (std::size_t i = 0; i < frame.size(); ++i) {
                        const std::ptrdiff_t off = frame.data() + i - origin;
                        // Which block pixel, if any, covers this byte.
                        bool inside = false;
                        unsigned char want = 0xC3;
                        for (int r = 0; r < s.height && !inside; ++r) {
                            const std::ptrdiff_t col = off - std::ptrdiff_t(r) * stride;
                            if (col >= 0 && col < s.width * bpp) {
                                inside = true;
                                want = full[std::size_t(r * 16 * bpp + col)];
                            }
                        }
                        ASSERT_EQ(frame[i], want) << variant.name << " " << s.width << "x" << s.height << " stride "
                                                  << stride << " byte " << off;
                    }
                }
            }
        }
    }
}

} // namespace
