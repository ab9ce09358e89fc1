#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

#include "ZELCapture/ZELException.h"
#include "output/karv/DeltaRLEStrategy.h"
#include "output/karv/DeltaRLEZlibStrategy.h"
#include "output/karv/KARVDeflater.h"
#include "support/TestSupport.h"

#include "KARVTestKit.h"

using namespace karvtest;
using ZELCapture::DirtyRectUtil;

namespace {

// A ZELImage over a picture's bytes.
struct Image {
    explicit Image(Picture& p) : image(unsigned(p.width), unsigned(p.height), kBGRA, 4, p.bytes.data()) {}
    ZELImage image;
};

struct Frame {
    Picture previous;
    Picture current;
    std::vector<CGRect> rects;
};

Frame changingFrame(int width, int height, std::mt19937& rng)
{
    Frame f{Picture(width, height), Picture(width, height), {}};
    fillRandom(f.previous, rng, 3);
    f.current = f.previous;
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 6; ++i) {
        std::uniform_int_distribution<int> xs(0, width - 1), ys(0, height - 1);
        const int x = xs(rng), y = ys(rng);
        const int w = std::uniform_int_distribution<int>(1, width - x)(rng);
        const int h = std::uniform_int_distribution<int>(1, height - y)(rng);
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; column += 2)
                f.current.set(column, row, any(rng));
        f.rects.push_back(CGRectMake(CGFloat(x), CGFloat(y), CGFloat(w), CGFloat(h)));
    }
    return f;
}

std::vector<unsigned char> compressFrame(CompressionStrategy& strategy, Frame& f, bool key)
{
    Image current(f.current), previous(f.previous);
    std::vector<unsigned char> out(strategy.maxCompressedSize(unsigned(f.rects.size())));
    unsigned char* at = out.data();
    strategy.compress(&current.image, &previous.image, unsigned(f.rects.size()), f.rects.data(), key, &at);
    out.resize(size_t(at - out.data()));
    return out;
}

TEST(CompressionStrategies, TypesFormatsAndBlocksPerRectangle)
{
    tagZELImageFormat format{64, 48, kBGRA, 4};
    std::unique_ptr<DeltaRLEStrategy> plain(DeltaRLEStrategy::create());
    std::unique_ptr<DeltaRLEZlibStrategy> zlib(DeltaRLEZlibStrategy::create());
    plain->setup(&format);
    zlib->setup(&format);
    EXPECT_EQ(2, plain->compressionType());
    EXPECT_EQ(3, zlib->compressionType());
    EXPECT_EQ(&format, plain->imageFormat());
    EXPECT_EQ(&format, zlib->imageFormat());

    std::mt19937 rng(5);
    Frame f = changingFrame(64, 48, rng);
    auto blocks = compressFrame(*plain, f, false);
    std::vector<ZELCapture::DRDTBlock::Payload> payloads;
    ASSERT_TRUE(ZELCapture::DRDTBlock::split(blocks.data(), blocks.size(), &payloads));
    ASSERT_EQ(f.rects.size(), payloads.size());
    size_t total = 0;
    for (size_t i = 0; i < payloads.size(); ++i) {
        const auto r = DirtyRectUtil::pixelRect(f.rects[i]);
        std::vector<unsigned char> direct(DeltaRLE::maxCompressedSize(r.width, r.height, 3));
        direct.resize(DeltaRLE::compress32(f.previous.bytes.data(), f.current.bytes.data(), 64, 48, r.x, r.y,
                                           r.width, r.height, direct.data(), 0x00FFFFFF));
        EXPECT_EQ(direct, std::vector<unsigned char>(payloads[i].data, payloads[i].data + payloads[i].length));
        total += 9 + payloads[i].length;
    }
    EXPECT_EQ(total, blocks.size()) << "9 header bytes a block, nothing else";
    EXPECT_EQ(0, std::memcmp(blocks.data(), "DRDT\0", 5));

    // The decoded frame is the current picture.
    Picture picture = f.previous;
    decodeFrame(blocks.data(), blocks.size(), f.rects, false, 0x00FFFFFF, picture);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(f.current.get(x, y) & 0x00FFFFFF, picture.get(x, y) & 0x00FFFFFF) << x << "," << y;

    // No rectangles, no bytes.
    Frame empty{f.previous, f.current, {}};
    EXPECT_TRUE(compressFrame(*zlib, empty, false).empty());
}

TEST(CompressionStrategies, RefuseFormatsAndRectanglesTheyCannotCode)
{
    tagZELImageFormat rgba{16, 16, 0x52474241, 4};
    std::unique_ptr<DeltaRLEStrategy> plain(DeltaRLEStrategy::create());
    EXPECT_THROW(plain->setup(&rgba), ZELException);
    std::unique_ptr<DeltaRLEZlibStrategy> zlib(DeltaRLEZlibStrategy::create());
    EXPECT_THROW(zlib->setup(&rgba), ZELException);

    tagZELImageFormat format{16, 16, kARGB, 4};
    plain->setup(&format);
    Picture a(16, 16), b(16, 16);
    Image current(a), previous(b);
    current.image.m_pixelFormat = previous.image.m_pixelFormat = kARGB;
    size_t size = 0;
    void* data = nullptr;
    const CGRect outside = CGRectMake(10, 10, 8, 2);
    EXPECT_THROW(plain->compressRect(&current.image, &previous.image, &outside, false, &size, &data), ZELException);
    const CGRect inside = CGRectMake(8, 14, 8, 2);
    EXPECT_NO_THROW(plain->compressRect(&current.image, &previous.image, &inside, false, &size, &data));
    EXPECT_EQ(2u, size) << "unchanged";
}

// Python's zlib inflates every payload of the zlib strategy to the plain
// strategy's payload of the same rectangle.
TEST(CompressionStrategies, ZlibPayloadsInflateToThePlainPayloads)
{
    tagZELImageFormat format{97, 61, kBGRA, 4};
    std::unique_ptr<DeltaRLEStrategy> plain(DeltaRLEStrategy::create());
    std::unique_ptr<DeltaRLEZlibStrategy> zlib(DeltaRLEZlibStrategy::create());
    plain->setup(&format);
    zlib->setup(&format);
    std::mt19937 rng(11);
    zeltest::TempDir dir;
    std::vector<std::string> pairs;
    for (int i = 0; i < 8; ++i) {
        Frame f = changingFrame(97, 61, rng);
        const bool key = i % 4 == 0;
        if (key)
            f.rects = {CGRectMake(0, 0, 97, 61)};
        auto deflated = compressFrame(*zlib, f, key);
        auto raw = compressFrame(*plain, f, key);
        const std::string base = dir.file("frame" + std::to_string(i));
        std::ofstream(base + ".zlib", std::ios::binary).write(reinterpret_cast<const char*>(deflated.data()),
                                                            std::streamsize(deflated.size()));
        std::ofstream(base + ".raw", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()),
                                                           std::streamsize(raw.size()));
        pairs.push_back(base);
        // And the frame decodes from the deflated blocks.
        Picture picture = f.previous;
        decodeFrame(deflated.data(), deflated.size(), f.rects, true, 0x00FFFFFF, picture);
        for (int y = 0; y < 61; ++y)
            for (int x = 0; x < 97; ++x)
                ASSERT_EQ(f.current.get(x, y) & 0x00FFFFFF, picture.get(x, y) & 0x00FFFFFF) << x << "," << y;
    }
    const std::string script = R"PY(
import struct, sys, zlib
def blocks(data):
    at, out = 0, []
    while at < len(data):
        assert data[at:at + 5] == b"DRDT\0", "tag"
        (n,) = struct.unpack_from("<I", data, at + 5)
        out.append(data[at + 9:at + 9 + n])
        at += 9 + n
    assert at == len(data)
    return out
for base in sys.argv[1:]:
    z = blocks(open(base + ".zlib", "rb").read())
    r = blocks(open(base + ".raw", "rb").read())
    assert len(z) == len(r), base
    for a, b in zip(z, r):
        d = zlib.decompressobj()
        assert d.decompress(a) == b and d.eof and not d.unused_data, base
print("inflated", sum(1 for _ in sys.argv[1:]))
)PY";
    std::vector<std::string> argv{"python3", "-c", script};
    argv.insert(argv.end(), pairs.begin(), pairs.end());
    const auto result = zeltest::run(argv);
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("inflated 8")) << result.output;
}

// A large incompressible rectangle deflates to more than its length + 4096
// bytes; the buffer follows zlib's bound, so it codes in one pass.
TEST(CompressionStrategies, ZlibBufferHoldsTheWorstCaseOfLargeRectangles)
{
    const int side = 2800;
    tagZELImageFormat format{unsigned(side), unsigned(side), kBGRA, 4};
    Picture noise(side, side);
    std::mt19937 rng(3);
    fillRandom(noise, rng, 0);
    Image current(noise);
    std::unique_ptr<DeltaRLEStrategy> plain(DeltaRLEStrategy::create());
    std::unique_ptr<DeltaRLEZlibStrategy> zlib(DeltaRLEZlibStrategy::create());
    plain->setup(&format);
    zlib->setup(&format);
    const CGRect all = CGRectMake(0, 0, CGFloat(side), CGFloat(side));
    size_t rawSize = 0, deflatedSize = 0;
    void* raw = nullptr;
    void* deflated = nullptr;
    plain->compressRect(&current.image, nullptr, &all, true, &rawSize, &raw);
    zlib->compressRect(&current.image, nullptr, &all, true, &deflatedSize, &deflated);
    EXPECT_GT(deflatedSize, rawSize + 4096);
    auto back = inflateAll(static_cast<unsigned char*>(deflated), deflatedSize);
    ASSERT_EQ(rawSize, back.size());
    EXPECT_EQ(0, std::memcmp(back.data(), raw, rawSize));
}

// Short room is refused at once with zlib's code, never waited on.
TEST(KARVDeflater, RefusesRoomShortOfTheBound)
{
    ZELCapture::KARVDeflater deflater;
    std::vector<unsigned char> in(5000, 7);
    std::vector<unsigned char> out(deflater.bound(in.size()));
    EXPECT_THROW(deflater.deflate(in.data(), in.size(), out.data(), out.size() - 1), ZELException);
    const size_t n = deflater.deflate(in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(in, inflateAll(out.data(), n)) << "the deflater is whole again after a refusal";
    // Each call is a complete stream of its own.
    const size_t again = deflater.deflate(in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(n, again);
}

} // namespace
