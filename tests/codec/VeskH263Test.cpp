#include "codec/CPUFeatures.h"
#include "codec/VeskH263.h"
#include "codec/ZelDCT4x4Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

using ZELCapture::codec::Variant;
using Bytes = std::vector<unsigned char>;

namespace {

// A picture in its codec row order: `first` points at the codec's first row
// (the last row in memory when rowBytes is negative).
struct Picture {
    int width, height, bpp, rowBytes;
    Bytes memory;
    Picture(int w, int h, int bytesPerPixel, bool bottomUp)
        : width(w), height(h), bpp(bytesPerPixel), rowBytes((bottomUp ? -1 : 1) * w * bytesPerPixel),
          memory(static_cast<size_t>(w) * h * bytesPerPixel)
    {
    }
    unsigned char* first() { return rowBytes < 0 ? memory.data() + memory.size() + rowBytes : memory.data(); }
    unsigned char* pixel(int x, int y) { return first() + static_cast<long long>(y) * rowBytes + x * bpp; }
};

// Screen-like content: a desktop colour, windows with title bars, text strokes.
void paintScreen(Picture& p, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            unsigned char* px = p.pixel(x, y);
            for (int c = 0; c < p.bpp; ++c)
                px[c] = static_cast<unsigned char>(40 + 30 * c + (y * 3) / std::max(1, p.height / 40));
        }
    for (int w = 0; w < 6; ++w) {
        int x0 = rng() % std::max(1, p.width), y0 = rng() % std::max(1, p.height);
        int x1 = std::min(p.width, x0 + 1 + static_cast<int>(rng() % 400)), y1 = std::min(p.height, y0 + 1 + static_cast<int>(rng() % 300));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                bool title = y < y0 + 12, ink = !title && (rng() % 7 == 0) && ((x / 6 + y / 9) % 3 == 0);
                for (int c = 0; c < p.bpp; ++c)
                    p.pixel(x, y)[c] = title ? static_cast<unsigned char>(60 + 40 * c) : ink ? 20 : 235;
            }
    }
}

double psnr(Picture& a, Picture& b)
{
    double se = 0;
    long n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < std::min(a.bpp, 3); ++c, ++n) {
                double d = a.pixel(x, y)[c] - b.pixel(x, y)[c];
                se += d * d;
            }
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / se);
}

struct Level {
    const char* name;
    Variant variant;
};

std::vector<Level> levels()
{
    std::vector<Level> out = {{"plain", Variant::Plain}, {"SSE2", Variant::SSE2}};
    if (has_ssse3())
        out.push_back({"SSSE3", Variant::SSSE3});
    return out;
}

// A codec whose sessions run at the given level; restores the processor's own level.
std::unique_ptr<VeskH263> codecAt(Variant level, int w, int h, int rowBytes, _PixelFormat f, int qHi = 2,
                                  int qLo = 8, bool lookAhead = false)
{
    ZELCapture::codec::forceVariant(level);
    auto codec = std::make_unique<VeskH263>(qHi, qLo, lookAhead);
    codec->init(w, h, rowBytes, f);
    ZELCapture::codec::clearForcedVariant();
    return codec;
}

Bytes encode(VeskH263& codec, Picture& a, Picture* b, DirtyRects const* rects = nullptr)
{
    Bytes out(static_cast<size_t>(VeskH263::requiredEncodeBufferSize(a.width, a.height)));
    unsigned long n = rects ? codec.compressFrame(*rects, a.first(), a.memory.size(), b ? b->first() : nullptr,
                                                  out.data(), out.size())
                            : codec.compressFrame(a.first(), a.memory.size(), b ? b->first() : nullptr, out.data(),
                                                  out.size());
    out.resize(n);
    return out;
}

int decode(VeskH263& codec, Bytes frame, Picture& into)
{
    // An exact-size heap copy: reads past the frame are AddressSanitizer errors.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[frame.size() ? frame.size() : 1]);
    std::copy(frame.begin(), frame.end(), exact.get());
    return codec.decompressFrame(exact.get(), frame.size(), into.first(), into.memory.size());
}

struct Geometry {
    int w, h;
    bool bottomUp;
};

} // namespace

TEST(VeskH263, RoundTripsAgreeAcrossLevelsAndSizes)
{
    const Geometry sizes[] = {{1, 1, false}, {15, 7, false}, {16, 8, false}, {17, 9, true},
                              {100, 60, false}, {100, 60, true}, {1920, 1080, false}};
    const std::pair<_PixelFormat, int> formats[] = {{kPixelFormatBGRA, 4}, {kPixelFormatRGBA, 4}, {kPixelFormatRGB, 3}, {kPixelFormatBGR, 3}};
    for (auto const& g : sizes)
        for (auto [format, bpp] : formats) {
            if (g.w == 1920 && format != kPixelFormatBGRA)
                continue;
            Picture source(g.w, g.h, bpp, g.bottomUp);
            paintScreen(source, static_cast<unsigned>(g.w * 7 + g.h));
            Bytes reference;
            Picture referencePicture(g.w, g.h, bpp, g.bottomUp);
            for (auto const& level : levels()) {
                auto codec = codecAt(level.variant, g.w, g.h, source.rowBytes, format);
                Bytes frame = encode(*codec, source, nullptr);
                ASSERT_GT(frame.size(), 8u);
                EXPECT_EQ(frame[0], 1);
                EXPECT_EQ(frame[3], 1); // key frame
                if (reference.empty())
                    reference = frame;
                ASSERT_EQ(frame, reference) << level.name << " " << g.w << "x" << g.h << " format " << format;
                Picture decoded(g.w, g.h, bpp, g.bottomUp);
                ASSERT_EQ(decode(*codec, frame, decoded), 0) << level.name;
                if (level.variant == Variant::Plain) {
                    referencePicture = decoded;
                    EXPECT_GT(psnr(source, decoded), 30.0) << g.w << "x" << g.h;
                }
                ASSERT_EQ(decoded.memory, referencePicture.memory) << level.name << " " << g.w << "x" << g.h;
            }
        }
}

TEST(VeskH263, StillPicturesAndChangedRectangles)
{
    const int w = 100, h = 60;
    Picture first(w, h, 4, false), second(w, h, 4, false);
    paintScreen(first, 1);
    second = first;
    auto codec = codecAt(Variant::SSSE3, w, h, first.rowBytes, kPixelFormatBGRA);
    Bytes key = encode(*codec, first, nullptr);
    Picture shown(w, h, 4, false);
    ASSERT_EQ(decode(*codec, key, shown), 0);
    Picture afterKey = shown;

    // Nothing changed: the empty frame, and the picture stays.
    Bytes still = encode(*codec, second, &first);
    EXPECT_EQ(still, Bytes{0x00});
    ASSERT_EQ(decode(*codec, still, shown), 0);
    EXPECT_EQ(shown.memory, afterKey.memory);

    // A change at x 40..44, y 20..23, marked by its rectangle: only block
    // column 2 of block row 2 is coded.
    for (int y = 20; y < 24; ++y)
        for (int x = 40; x < 45; ++x)
            std::fill(second.pixel(x, y), second.pixel(x, y) + 4, 0);
    DirtyRects rects{true, {{40, 20, 5, 4}}};
    Bytes changed = encode(*codec, second, &first, &rects);
    ASSERT_GT(changed.size(), 8u);
    EXPECT_EQ(changed[3], 0);
    // Map of 7 x 8 blocks: 16 zeros, one 1, 39 zeros.
    EXPECT_EQ(Bytes(changed.begin() + 4, changed.begin() + 11), (Bytes{3, 0, 0, 0, 16, 0x41, 39}));
    ASSERT_EQ(decode(*codec, changed, shown), 0);
    // Outside the changed block the picture is untouched.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!(y / 8 == 2 && x / 16 == 2)) {
                ASSERT_TRUE(std::equal(shown.pixel(x, y), shown.pixel(x, y) + 4, afterKey.pixel(x, y)));
            }
    // The same change outside any rectangle is not coded at all.
    DirtyRects elsewhere{true, {{0, 50, 8, 8}}};
    EXPECT_EQ(encode(*codec, second, &first, &elsewhere), Bytes{0x00});
    // A forced key frame codes every block again.
    codec->forceNextFrameToBeAKeyframe();
    Bytes again = encode(*codec, second, &second);
    ASSERT_GT(again.size(), 8u);
    EXPECT_EQ(again[3], 1);
    EXPECT_EQ(Bytes(again.begin() + 4, again.begin() + 9), (Bytes{1, 0, 0, 0, 0x40 | 56}));
}

TEST(VeskH263, LookAheadCodesWithTheCoarseLevelWhatChangesAgain)
{
    const int w = 32, h = 8;
    Picture p0(w, h, 4, false), p1(w, h, 4, false);
    paintScreen(p0, 2);
    p1 = p0;
    std::fill(p1.pixel(20, 3), p1.pixel(20, 3) + 4, 1); // block 1 changes in the next frame
    auto codec = codecAt(Variant::SSE2, w, h, p0.rowBytes, kPixelFormatBGRA, 2, 8, true);
    EXPECT_TRUE(codec->requiresUpcomingFrame());
    Bytes out(static_cast<size_t>(VeskH263::requiredEncodeBufferSize(w, h)));
    EXPECT_EQ(codec->compressFrame(p1.first(), 0, nullptr, out.data(), out.size()), 1u);
    unsigned long n = codec->compressFrame(p1.first(), 0, p0.first(), out.data(), out.size());
    ASSERT_GT(n, 8u);
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 10), (Bytes{2, 0, 0, 0, 0x41, 0x81}));
}

TEST(VeskH263, UnusableStatesAndFormats)
{
    Picture p(20, 10, 4, false);
    Bytes out(static_cast<size_t>(VeskH263::requiredEncodeBufferSize(20, 10)));
    VeskH263 fresh(2, 8, false);
    EXPECT_EQ(fresh.compressFrame(p.first(), 0, nullptr, out.data(), out.size()), 0u);
    Bytes frame = {1, 2, 8, 1, 0, 0, 0, 0};
    EXPECT_EQ(fresh.tryDecompressFrame(frame.data(), frame.size(), p.first(), 0), 0);
    auto codec = codecAt(Variant::SSE2, 20, 10, p.rowBytes, kPixelFormatBGRA);
    codec->Clear();
    EXPECT_EQ(codec->compressFrame(p.first(), 0, nullptr, out.data(), out.size()), 0u);
    EXPECT_EQ(codec->tryDecompressFrame(frame.data(), frame.size(), p.first(), 0), 0);
    auto argb = codecAt(Variant::SSE2, 20, 10, p.rowBytes, kPixelFormatARGB);
    EXPECT_EQ(argb->compressFrame(p.first(), 0, nullptr, out.data(), out.size()), 0u);
    EXPECT_FALSE(VeskH263::canCompress(kPixelFormatARGB));
    EXPECT_TRUE(VeskH263::canDecompress(kPixelFormatARGB));
    auto rgb565 = codecAt(Variant::SSE2, 20, 10, 40, kPixelFormatRGB565);
    EXPECT_EQ(rgb565->tryDecompressFrame(frame.data(), frame.size(), p.first(), 0), 0);
    EXPECT_FALSE(VeskH263::canDecompress(kPixelFormatRGB565));
    for (auto [hi, lo] : {std::pair{0, 8}, {2, 15}, {16, 3}, {-1, 7}}) {
        auto badQ = codecAt(Variant::SSE2, 20, 10, p.rowBytes, kPixelFormatBGRA, hi, lo);
        EXPECT_EQ(badQ->compressFrame(p.first(), 0, nullptr, out.data(), out.size()), 0u) << hi << "," << lo;
    }
    EXPECT_EQ(codec->name(), "VeskH261(Q=2,8)");
    EXPECT_EQ(VeskH263(300, 7, false).name(), "VeskH261(Q=300,7)");
}

TEST(VeskH263, SmallOutputBuffersAreNeverOverrun)
{
    Picture p(17, 9, 4, false);
    paintScreen(p, 5);
    auto codec = codecAt(Variant::SSE2, 17, 9, p.rowBytes, kPixelFormatBGRA);
    Bytes full = encode(*codec, p, nullptr);
    for (size_t room = 0; room < full.size(); ++room) {
        codec->forceNextFrameToBeAKeyframe();
        std::unique_ptr<unsigned char[]> exact(new unsigned char[room ? room : 1]);
        EXPECT_EQ(codec->compressFrame(p.first(), 0, nullptr, exact.get(), room), 0u) << room;
    }
    // The bound holds for the worst content: noise everywhere.
    for (auto [w, h] : {std::pair{1, 1}, {16, 8}, {33, 17}, {200, 3}}) {
        Picture noise(w, h, 4, false);
        std::mt19937 rng(w * h);
        for (auto& v : noise.memory)
            v = static_cast<unsigned char>(rng());
        auto c = codecAt(Variant::SSE2, w, h, noise.rowBytes, kPixelFormatBGRA);
        EXPECT_GT(encode(*c, noise, nullptr).size(), 8u) << w << "x" << h;
    }
}

// The bound is a size_t for any geometry, and a destination below it is
// refused before anything is coded: the codec goes on as if the call had
// not been made (the next frame is still the first, key frame).
TEST(VeskH263, DestinationsBelowTheBoundAreRefusedUntouched)
{
    EXPECT_EQ(VeskH263::requiredEncodeBufferSize(17, 9), size_t((2 * 404 + 4) * 2 + 5032));
    EXPECT_EQ(VeskH263::requiredEncodeBufferSize(0, 0), size_t(5032));
    EXPECT_EQ(VeskH263::requiredEncodeBufferSize(1 << 20, 1 << 20), (size_t(65536) * 404 + 4) * 131072 + 5032)
        << "no 32-bit overflow";
    for (bool lookAhead : {false, true}) {
        Picture p(40, 20, 4, false), q(40, 20, 4, false);
        paintScreen(p, 3);
        paintScreen(q, 4);
        auto codec = codecAt(Variant::SSE2, 40, 20, p.rowBytes, kPixelFormatBGRA, 2, 8, lookAhead);
        auto fresh = codecAt(Variant::SSE2, 40, 20, p.rowBytes, kPixelFormatBGRA, 2, 8, lookAhead);
        const size_t bound = VeskH263::requiredEncodeBufferSize(40, 20);
        Bytes shortRoom(bound - 1, 0xAB);
        // a = q, b = p: look-ahead codes p and marks what changes in q.
        EXPECT_EQ(codec->compressFrame(q.first(), 0, p.first(), shortRoom.data(), shortRoom.size()), 0u) << lookAhead;
        EXPECT_EQ(shortRoom, Bytes(bound - 1, 0xAB)) << "nothing written";
        Bytes refused = encode(*codec, q, &p), first = encode(*fresh, q, &p);
        ASSERT_GT(first.size(), 8u);
        EXPECT_EQ(first[3], 1) << "the first frame is the key frame";
        EXPECT_EQ(refused, first) << "the refused call changed the codec, look-ahead " << lookAhead;
    }
}

// Running out of memory for the quantiser records a frame's levels need is
// reported to the caller as std::bad_alloc (the records are built before the
// workers start); the same frame decodes once memory is there again.
TEST(VeskH263, OutOfMemoryForTheDecodersLevelsReachesTheCaller)
{
    Picture p(48, 24, 4, false), decoded(48, 24, 4, false);
    paintScreen(p, 6);
    auto encoder = codecAt(Variant::SSE2, 48, 24, p.rowBytes, kPixelFormatBGRA, 4, 11);
    Bytes frame = encode(*encoder, p, nullptr);
    auto decoder = codecAt(Variant::SSE2, 48, 24, p.rowBytes, kPixelFormatBGRA, 2, 8);
    ZELCapture::codec::failNextSettingsForTesting(1);
    EXPECT_THROW(decode(*decoder, frame, decoded), std::bad_alloc);
    ZELCapture::codec::failNextSettingsForTesting(0);
    EXPECT_EQ(decode(*decoder, frame, decoded), 0);
    EXPECT_GT(psnr(p, decoded), 30.0);
}

TEST(VeskH263, CorruptFramesGiveTheirResultCodes)
{
    const int w = 40, h = 20;
    Picture p(w, h, 4, false);
    paintScreen(p, 9);
    auto codec = codecAt(Variant::SSE2, w, h, p.rowBytes, kPixelFormatBGRA);
    Bytes frame = encode(*codec, p, nullptr);
    Picture target(w, h, 4, false);
    // Every prefix.
    for (size_t length = 0; length < frame.size(); ++length) {
        int r = decode(*codec, Bytes(frame.begin(), frame.begin() + length), target);
        EXPECT_EQ(r, length <= 1 ? 0 : 1) << length;
    }
    // A bit flip in every byte: never an error outside 0..2 (or a bad access).
    for (size_t i = 0; i < frame.size(); ++i)
        for (int bit : {0, 3, 7}) {
            Bytes damaged = frame;
            damaged[i] ^= static_cast<unsigned char>(1 << bit);
            int r = decode(*codec, damaged, target);
            EXPECT_TRUE(r >= 0 && r <= 2) << i;
        }
    // Version and level bytes.
    for (int v = 0; v < 256; ++v) {
        Bytes damaged = frame;
        damaged[0] = static_cast<unsigned char>(v);
        EXPECT_EQ(decode(*codec, damaged, target), v == 1 ? 0 : (v >= 2 && v <= 8) ? 2 : 1) << v;
        for (int q : {1, 2}) {
            damaged = frame;
            damaged[q] = static_cast<unsigned char>(v);
            int r = decode(*codec, damaged, target);
            if (v < 2 || v > 14 || v == frame[q]) {
                EXPECT_EQ(r, v == frame[q] ? 0 : 1) << "Q byte " << q << " = " << v;
            } else { // other tables read the same bits: decoded or found corrupt
                EXPECT_TRUE(r == 0 || r == 1) << "Q byte " << q << " = " << v;
            }
        }
    }
    // Run counts: one short of the map, past the frame, and huge.
    const uint32_t n = frame[4] | frame[5] << 8 | frame[6] << 16 | uint32_t(frame[7]) << 24;
    for (uint32_t bad : {n - 1, n + 1, uint32_t(frame.size()), 0xFFFFFFFFu, 0u}) {
        Bytes damaged = frame;
        for (int k = 0; k < 4; ++k)
            damaged[4 + k] = static_cast<unsigned char>(bad >> (8 * k));
        EXPECT_EQ(decode(*codec, damaged, target), 1) << bad;
    }
    // A row length past the frame, negative, or beyond the worker's store.
    const size_t row0 = 8 + n;
    for (uint32_t field : {uint32_t(2 * frame.size()), 0xFFFFFFFEu, 0x7FFFFFFEu}) {
        Bytes damaged = frame;
        for (int k = 0; k < 4; ++k)
            damaged[row0 + k] = static_cast<unsigned char>(field >> (8 * k));
        EXPECT_EQ(decode(*codec, damaged, target), 1) << field;
    }
    Bytes oversized = frame;
    oversized.resize(row0);
    const uint32_t big = 600000;
    for (int k = 0; k < 4; ++k)
        oversized.push_back(static_cast<unsigned char>((2 * big) >> (8 * k)));
    oversized.resize(oversized.size() + big, 0x55);
    EXPECT_EQ(decode(*codec, oversized, target), 1);
}

TEST(VeskH263, ErrorMessagesArePaintedAndClipped)
{
    for (auto [w, h] : {std::pair{200, 30}, {50, 5}}) {
        Picture p(w, h, 4, false);
        std::fill(p.memory.begin(), p.memory.end(), 0x77);
        auto codec = codecAt(Variant::SSE2, w, h, p.rowBytes, kPixelFormatBGRA);
        Bytes badVersion = {2, 2, 8, 0, 0, 0, 0, 0};
        EXPECT_EQ(decode(*codec, badVersion, p), 2);
        int lit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char v = p.pixel(x, y)[0];
                bool inside = x < 120 && y < 12;
                if (!inside) {
                    ASSERT_EQ(v, 0x77);
                } else {
                    ASSERT_TRUE(v == 0 || v == 0xFF);
                }
                lit += inside && v == 0xFF;
            }
        EXPECT_GT(lit, 20);
    }
}

TEST(VeskH263, TimingHooksSeeEveryWorkerAndTheAssembly)
{
    struct Recorder : ITimingBreakdown {
        std::mutex m;
        std::map<std::pair<int, int>, int> begins, ends;
        void begin(int stage, int thread) override
        {
            std::lock_guard<std::mutex> l(m);
            ++begins[{stage, thread}];
        }
        void end(int stage, int thread) override
        {
            std::lock_guard<std::mutex> l(m);
            ++ends[{stage, thread}];
        }
    } hook;
    Picture p(64, 40, 4, false);
    paintScreen(p, 3);
    VeskH263 codec(2, 8, false);
    codec.init(64, 40, p.rowBytes, kPixelFormatBGRA);
    codec.setTimingBreakdownEncode(&hook); // after init: the workers' records are rewritten in place
    codec.setTimingBreakdownDecode(&hook);
    Bytes frame = encode(codec, p, nullptr);
    std::map<std::pair<int, int>, int> expected = {{{4, -1}, 1}, {{5, 0}, 1}, {{5, 1}, 1}, {{5, 2}, 1}, {{5, 3}, 1}};
    EXPECT_EQ(hook.begins, expected);
    EXPECT_EQ(hook.ends, expected);
    Picture out(64, 40, 4, false);
    ASSERT_EQ(decode(codec, frame, out), 0);
    EXPECT_EQ(hook.begins, expected); // decoding reports nothing
}

TEST(VeskH263, FactoryAndDelete)
{
    Codec* codec = CreateVesk(3, 9, true);
    EXPECT_TRUE(codec->requiresUpcomingFrame());
    EXPECT_EQ(codec->name(), "VeskH261(Q=3,9)");
    DeleteVesk(codec);
    DeleteVesk(nullptr);
}

// The 16-bit formats code (there is no decoder for them here): the frames are
// the same at every level and carry every block of a key frame.
TEST(VeskH263, SixteenBitFormatsEncode)
{
    for (_PixelFormat format : {kPixelFormatRGB565, kPixelFormatBGR555}) {
        Picture p(33, 17, 2, false);
        paintScreen(p, 4);
        Bytes reference;
        for (auto const& level : levels()) {
            auto codec = codecAt(level.variant, 33, 17, p.rowBytes, format);
            Bytes frame = encode(*codec, p, nullptr);
            ASSERT_GT(frame.size(), 8u);
            EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 9), (Bytes{1, 0, 0, 0, 0x40 | 9}));
            if (reference.empty())
                reference = frame;
            EXPECT_EQ(frame, reference) << level.name;
        }
    }
}
